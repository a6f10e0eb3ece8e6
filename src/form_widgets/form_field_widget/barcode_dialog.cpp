/*
 * Scans a barcode from the camera in a bottom sheet and returns its text. Frames that still need
 * it are turned into pictures on one worker; each picture is then drawn and, if no read is under
 * way, its part inside the scan window goes to a second worker for detection. Results come back
 * through future watchers, so the workers touch none of the widget's fields. barcodeDialog waits
 * for the sheet, whose two buttons end it with no answer or with the last code found.
 */
#include "form_widgets/form_field_widget/barcode_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "form_widgets/svg_icon_button.h"
#include "models/form_model.h"

namespace barcode_dialog {

// A thread of its own, apart from converters(), so that a slow read does not hold up the pictures
// being shown.
QThreadPool *readers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

QThreadPool *converters()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

namespace {
constexpr int kBarHeight = 100;
constexpr int kWindowSide = 200;
const QString kPrompt = QStringLiteral("Сканируйте что-нибудь!");
} // namespace

ButtonsContainerWidget::ButtonsContainerWidget(std::unique_ptr<FrameSource> source, Overlay *sheet, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_sheet(sheet), m_bar(new QWidget(this)),
      m_close(new SvgIconButton(QStringLiteral("cross"), QStringLiteral("Закрыть"), 40)), m_text(new QLabel),
      m_done(new SvgIconButton(QStringLiteral("check"), QStringLiteral("Готово"), 40))
{
    setObjectName(QStringLiteral("barcodeScanner"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bar->setObjectName(QStringLiteral("barcodeBar"));
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_close->setObjectName(QStringLiteral("barcodeClose"));
    m_done->setObjectName(QStringLiteral("barcodeDone"));
    for (SvgIconButton *b : {m_close, m_done}) {
        b->setIconColor(Qt::white);
        b->setFixedSize(56, 56);
    }
    m_text->setObjectName(QStringLiteral("barcodeText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setStyleSheet(QStringLiteral("color: white;"));
    row->addStretch(1);
    row->addWidget(m_close);
    row->addStretch(1);
    row->addWidget(m_text);
    row->addStretch(1);
    row->addWidget(m_done);
    row->addStretch(1);

    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_sheet)
            m_sheet->done({});
    });
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        // An invalid answer means that nothing was scanned; barcodeDialog turns it into nullopt.
        if (m_sheet)
            m_sheet->done(m_barcode ? QVariant(m_barcode->text) : QVariant());
    });
    if (m_source) {
        connect(m_source.get(), &FrameSource::frame, this, &ButtonsContainerWidget::onFrame);
        connect(m_source.get(), &FrameSource::problemChanged, this, &ButtonsContainerWidget::showText);
        m_source->start();
    }
    showText();
}

// Only the source is stopped. Work still running on the two pools holds copies, not this widget,
// and may end after it.
ButtonsContainerWidget::~ButtonsContainerWidget()
{
    if (m_source)
        m_source->stop();
}

// Centred on the top-level window, not on this widget, so its place is found through global
// coordinates.
QRect ButtonsContainerWidget::scanWindow() const
{
    const QSize screen = window()->size();
    const QPoint centre = mapFromGlobal(window()->mapToGlobal(QPoint(screen.width() / 2, screen.height() / 2)));
    return QRect(centre.x() - kWindowSide / 2, centre.y() - kWindowSide / 2, kWindowSide, kWindowSide);
}

// The largest rectangle of the picture's proportions that fits, centred. A 1280 by 720 picture in
// a 400 by 800 widget is drawn 400 by 225 from (0, 287.5).
QRectF ButtonsContainerWidget::fittedPicture() const
{
    if (m_picture.isNull())
        return {};
    QSizeF fitted = m_picture.size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    const double top = qMax(0.0, (height() - fitted.height()) / 2);
    const double left = qMax(0.0, (width() - fitted.width()) / 2);
    return QRectF(QPointF(left, top), fitted);
}

// Corners come in picture pixels and are divided by the scale. With 1280 by 720 drawn as 400 by
// 225 from (0, 287.5) both scales are 3.2, so a corner at (640, 360) lands at (200, 400).
QPolygonF ButtonsContainerWidget::outline() const
{
    QPolygonF out;
    const QRectF fitted = fittedPicture();
    if (!m_barcode || fitted.isEmpty())
        return out;
    const double sx = m_picture.width() / fitted.width();
    const double sy = m_picture.height() / fitted.height();
    for (const QPointF &p : m_barcode->corners)
        out << QPointF(p.x() / sx + fitted.left(), p.y() / sy + fitted.top());
    return out;
}

void ButtonsContainerWidget::onFrame(const CameraFrame &frame)
{
    if (frame.isConverted()) {
        showPicture(frame.toImage());
        return;
    }
    // The camera goes faster than a conversion: a frame that comes meanwhile
    // takes the place of the one waiting.
    if (m_converting) {
        m_waiting = frame;
        return;
    }
    convert(frame);
}

void ButtonsContainerWidget::convert(const CameraFrame &frame)
{
    m_converting = new QFutureWatcher<QImage>(this);
    connect(m_converting, &QFutureWatcherBase::finished, this, &ButtonsContainerWidget::frameConverted);
    m_converting->setFuture(QtConcurrent::run(converters(), [frame] { return frame.toImage(); }));
}

// m_converting is cleared before convert, which fills it again. The waiting frame's conversion
// starts before this picture is shown. A null picture is dropped and the previous one stays.
void ButtonsContainerWidget::frameConverted()
{
    QFutureWatcher<QImage> *converting = m_converting;
    m_converting = nullptr;
    if (!converting)
        return;
    const QImage picture = converting->result();
    converting->deleteLater();
    if (std::optional<CameraFrame> next = std::exchange(m_waiting, std::nullopt))
        convert(*next);
    if (!picture.isNull())
        showPicture(picture);
}

void ButtonsContainerWidget::showPicture(const QImage &picture)
{
    const bool resized = picture.size() != m_picture.size();
    m_picture = picture;
    // Detection only inside the scan window, in the picture's own pixels.
    const QRectF fitted = fittedPicture();
    const QRect window = scanWindow();
    // Picture pixels per widget pixel, the reverse of the mapping in outline. At a scale of 3.2
    // with the picture drawn from (0, 287.5), a window at (100, 300) of side 200 becomes about
    // (320, 40) with side 640.
    const double scale = m_picture.width() / fitted.width();
    const QRect inPicture = QRectF((window.left() - fitted.left()) * scale, (window.top() - fitted.top()) * scale,
                                   window.width() * scale, window.height() * scale)
                                .toAlignedRect();
    // While a read is under way a new picture is shown but not read, so reads do not queue up, and
    // m_framesRead counts only the pictures handed over.
    if (!m_reading) {
        ++m_framesRead;
        m_reading = new QFutureWatcher<std::optional<DetectedBarcode>>(this);
        connect(m_reading, &QFutureWatcherBase::finished, this, &ButtonsContainerWidget::frameRead);
        // The worker gets a shared copy of the frame; it reads only the window.
        m_reading->setFuture(
            QtConcurrent::run(readers(), [picture = m_picture, inPicture] { return readBarcode(picture, inPicture); }));
    }
    if (resized)
        showText();
    update();
}

// Clearing m_reading lets the next picture be read. A read that finds nothing leaves the earlier
// code and outline in place.
void ButtonsContainerWidget::frameRead()
{
    QFutureWatcher<std::optional<DetectedBarcode>> *reading = m_reading;
    m_reading = nullptr;
    if (!reading)
        return;
    const std::optional<DetectedBarcode> found = reading->result();
    reading->deleteLater();
    if (found)
        onDetect(found);
}

void ButtonsContainerWidget::onDetect(const std::optional<DetectedBarcode> &capture)
{
    if (!capture)
        return;
    m_barcode = capture;
    showText();
    update();
}

// A found code wins over a camera problem, and that over the prompt. The font shrinks from 28
// pixels until the text fits half the widget's width, but not below 10; what is still too long is
// cut with an ellipsis, while the accessible name keeps it whole.
void ButtonsContainerWidget::showText()
{
    QString text = m_barcode ? m_barcode->text : kPrompt;
    if (!m_barcode && m_source && !m_source->problem().isEmpty())
        text = m_source->problem();
    const int boxWidth = qMax(1, width() / 2);
    m_text->setFixedSize(boxWidth, 50);
    // Scaled down to fit, from the medium headline size.
    QFont f = m_text->font();
    int pixels = 28;
    f.setPixelSize(pixels);
    while (pixels > 10 && QFontMetrics(f).horizontalAdvance(text) > boxWidth) {
        f.setPixelSize(--pixels);
    }
    m_text->setFont(f);
    m_text->setText(QFontMetrics(f).elidedText(text, Qt::ElideRight, boxWidth));
    m_text->setAccessibleName(text);
}

void ButtonsContainerWidget::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    showText();
}

void ButtonsContainerWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const QRectF fitted = fittedPicture();
    if (!fitted.isEmpty())
        p.drawImage(fitted, m_picture);
    const QPolygonF corners = outline();
    if (!corners.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 255, 0, 128));
        p.drawPolygon(corners);
    }
    // Outside the window the picture is faded halfway towards black.
    QPainterPath outside;
    // Painted last, so parts of the outline beyond the window are dimmed too.
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRect(scanWindow());
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));
}

} // namespace barcode_dialog

QCoro::Task<std::optional<QString>> barcodeDialog(Navigator *navigator, AppContext *app)
{
    if (!navigator)
        co_return std::nullopt;
    std::unique_ptr<FrameSource> source;
    if (app && app->form().session().platform.camera)
        source = app->form().session().platform.camera();
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, navigator);
    sheet->setObjectName(QStringLiteral("barcodeDialog"));
    sheet->setAccessibleName(QStringLiteral("Сканер штрихкода"));
    sheet->setDismissible(true);
    sheet->setHeightFactor(1.0);
    auto *column = new QVBoxLayout(sheet->panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new barcode_dialog::ButtonsContainerWidget(std::move(source), sheet));
    const QVariant answer = co_await navigator->open(sheet);
    // A code with empty text counts as no answer, the same as closing the sheet.
    if (!answer.isValid() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}
