#include "form_widgets/warm_up.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <array>

#include "form_widgets/element_picture.h"

namespace warm_up {

namespace {

// The letters, digits and signs of the texts forms show.
const QString kSample = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя 0123456789 "
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz "
                                       ".,:;!?-–—()«»\"'/\\%№@#&*+=_<>[]{}…");

// The fonts a section page draws most: its title 18 demibold and its load
// failure text 18; element labels and fields 14, buttons and switches 12,
// captions of panels and tab pages 16, each plain, bold and italic.
struct Variant {
    int pixels;
    QFont::Weight weight;
    bool italic;
};
constexpr std::array kVariants{Variant{14, QFont::Normal, false}, Variant{12, QFont::Normal, false},
                               Variant{16, QFont::Normal, false}, Variant{18, QFont::DemiBold, false},
                               Variant{16, QFont::Bold, false},   Variant{14, QFont::Bold, false},
                               Variant{12, QFont::Bold, false},   Variant{14, QFont::Normal, true},
                               Variant{16, QFont::Normal, true},  Variant{12, QFont::Normal, true},
                               Variant{18, QFont::Normal, false}};
// The fonts, then the shapes, then the picture decoders.
// Each font takes two steps, half of its glyph positions each.
constexpr int kTextSteps = 2 * int(kVariants.size());
constexpr int kSteps = kTextSteps + 2;

// A one-pixel PNG: enough to load the decoders a picture goes through.
constexpr char kPixel[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

int g_next = 0;        // the next step to run
bool g_queued = false; // a step is waiting in the event queue

QImage canvas()
{
    QImage image(420, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawText(const Variant &v, int half)
{
    QFont font = QApplication::font();
    font.setPixelSize(v.pixels);
    font.setWeight(v.weight);
    font.setItalic(v.italic);
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    // Glyphs are kept per quarter-pixel position: the sample at each.
    for (int k = 2 * half; k < 2 * half + 2; ++k)
        p.drawText(QRectF(image.rect()).translated(k / 4.0, 0), Qt::TextWordWrap, kSample);
}

// Rounded and gradient boxes, rings and curves, antialiased, as buttons,
// panels, switches and shapes draw them.
void drawShapes()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, QColor(250, 249, 245));
    gradient.setColorAt(1, QColor(33, 150, 243));
    p.setPen(QPen(QColor(0, 0, 0, 80), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(4.5, 4.5, 200, 100), 8, 8);
    p.setBrush(QColor(33, 150, 243));
    p.drawRoundedRect(QRectF(210, 10, 120, 36), 18, 18);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(340, 10, 20, 20));
    QPainterPath curve;
    curve.moveTo(340, 60);
    curve.cubicTo(360, 40, 380, 100, 410, 60);
    p.strokePath(curve, QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void decodePictures()
{
    element_picture::workers()->start([] {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray(kPixel));
        element_picture::decodePicture(bytes, QStringLiteral("warm_up"));
    });
}

void runStep(int step)
{
    if (step < kTextSteps)
        drawText(kVariants[std::size_t(step / 2)], step % 2);
    else if (step == kTextSteps)
        drawShapes();
    else
        decodePictures();
}

// The screen the steps run under.
QPointer<QWidget> g_screen;

void queueNext()
{
    if (g_queued || g_next >= kSteps || !g_screen)
        return;
    g_queued = true;
    // A zero timer: the step runs once the events already waiting are done,
    // and the events that come meanwhile run before the next one.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_queued = false;
        if (!g_screen || !g_screen->isVisible())
            return;
        runStep(g_next++);
        queueNext();
    });
}

// Goes on with the steps when the screen shows again.
class WhenShown final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == g_screen)
            queueNext();
        return false;
    }
};

} // namespace

void startWhileShown(QWidget *screen)
{
    if (!screen || isDone())
        return;
    const QString name = QStringLiteral("warmUpWhenShown");
    if (!screen->findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) {
        auto *filter = new WhenShown(screen);
        filter->setObjectName(name);
        screen->installEventFilter(filter);
    }
    g_screen = screen;
    queueNext();
}

int stepsLeft() { return kSteps - g_next; }

bool isDone() { return stepsLeft() == 0; }

} // namespace warm_up
