#include "ui/signin_field.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/sheet_kit.h"

namespace {

void drawGlyph(QPainter &p, SigninGlyph g, const QColor &color, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case SigninGlyph::GlobeLock:
        p.drawEllipse(QPointF(s * 0.42, s * 0.45), s * 0.32, s * 0.32);
        p.drawEllipse(QPointF(s * 0.42, s * 0.45), s * 0.13, s * 0.32);
        p.drawLine(QPointF(s * 0.1, s * 0.45), QPointF(s * 0.74, s * 0.45));
        p.setBrush(color);
        p.drawRect(QRectF(s * 0.62, s * 0.66, s * 0.3, s * 0.24));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(s * 0.67, s * 0.52, s * 0.2, s * 0.24), 0, 180 * 16);
        break;
    case SigninGlyph::Pencil: {
        QPainterPath path;
        path.moveTo(s * 0.2, s * 0.8);
        path.lineTo(s * 0.25, s * 0.6);
        path.lineTo(s * 0.65, s * 0.2);
        path.lineTo(s * 0.8, s * 0.35);
        path.lineTo(s * 0.4, s * 0.75);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case SigninGlyph::Trash:
        p.drawLine(QPointF(s * 0.2, s * 0.28), QPointF(s * 0.8, s * 0.28));
        p.drawLine(QPointF(s * 0.4, s * 0.18), QPointF(s * 0.6, s * 0.18));
        p.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.55));
        p.drawLine(QPointF(s * 0.42, s * 0.4), QPointF(s * 0.42, s * 0.72));
        p.drawLine(QPointF(s * 0.58, s * 0.4), QPointF(s * 0.58, s * 0.72));
        break;
    case SigninGlyph::DeveloperSettings:
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s * 0.5, s * 0.5);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, s * 0.24), QPointF(0, s * 0.38));
            p.restore();
        }
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.25, s * 0.25);
        break;
    case SigninGlyph::Device:
        p.drawRoundedRect(QRectF(s * 0.3, s * 0.12, s * 0.4, s * 0.76), s * 0.06, s * 0.06);
        p.drawPoint(QPointF(s * 0.5, s * 0.78));
        break;
    case SigninGlyph::Link:
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.38, s * 0.45, s * 0.24), s * 0.12, s * 0.12);
        p.drawRoundedRect(QRectF(s * 0.45, s * 0.38, s * 0.45, s * 0.24), s * 0.12, s * 0.12);
        break;
    case SigninGlyph::Barcode:
        for (int i = 0; i < 8; ++i) {
            const qreal x = s * (0.18 + i * 0.09);
            p.drawLine(QPointF(x, s * 0.25), QPointF(x, s * 0.75));
        }
        break;
    case SigninGlyph::Nfc:
        p.drawRoundedRect(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), s * 0.1, s * 0.1);
        p.drawArc(QRectF(s * 0.35, s * 0.35, s * 0.3, s * 0.3), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44), -60 * 16, 120 * 16);
        break;
    case SigninGlyph::Pin: {
        QPainterPath path;
        path.moveTo(s * 0.5, s * 0.9);
        path.cubicTo(s * 0.1, s * 0.5, s * 0.2, s * 0.1, s * 0.5, s * 0.1);
        path.cubicTo(s * 0.8, s * 0.1, s * 0.9, s * 0.5, s * 0.5, s * 0.9);
        p.drawPath(path);
        p.drawEllipse(QPointF(s * 0.5, s * 0.4), s * 0.1, s * 0.1);
        break;
    }
    default: // drawn from their pictures, see svgName
        break;
    }
}

// The glyphs that have a picture among the home ones.
QString svgName(SigninGlyph g)
{
    switch (g) {
    case SigninGlyph::Back:
        return QStringLiteral("back");
    case SigninGlyph::Menu:
        return QStringLiteral("menu");
    case SigninGlyph::Eye:
        return QStringLiteral("eye");
    case SigninGlyph::EyeOff:
        return QStringLiteral("eye_off");
    case SigninGlyph::Lock:
        return QStringLiteral("lock");
    case SigninGlyph::Info:
        return QStringLiteral("info");
    default:
        return {};
    }
}

void drawSpinner(QPainter &p, const QRectF &r, int angle, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max<qreal>(2.0, r.width() / 10.0), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const qreal m = pen.widthF();
    p.drawArc(r.adjusted(m, m, -m, -m), -angle * 16, 270 * 16);
}

} // namespace

QIcon signinIcon(SigninGlyph glyph, const QColor &color, int size)
{
    QIcon icon;
    const QString svg = svgName(glyph);
    for (int scale : {1, 2}) {
        if (!svg.isEmpty()) {
            icon.addPixmap(homePixmap(svg, color, size, scale));
            continue;
        }
        QPixmap pm(size * scale, size * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawGlyph(p, glyph, color, size * scale);
        p.end();
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

QPushButton *glyphButton(SigninGlyph glyph, const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setIcon(signinIcon(glyph, color, size));
    b->setIconSize(QSize(size, size));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFixedSize(size + 16, size + 16);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return b;
}

// ---------------------------------------------------------------- LinkButton

LinkButton::LinkButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LinkButton::setHtml(const QString &html, const QString &plainText)
{
    m_html = html;
    setText(plainText);
    setAccessibleName(plainText);
    updateGeometry();
    update();
}

static void prepare(QTextDocument &doc, const QString &html, const QFont &font, int width, Qt::Alignment a)
{
    doc.setDefaultFont(font);
    QTextOption o;
    o.setAlignment(a);
    o.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(o);
    doc.setDocumentMargin(2);
    doc.setHtml(html);
    if (width > 0)
        doc.setTextWidth(width);
}

QSize LinkButton::sizeHint() const
{
    QTextDocument doc;
    prepare(doc, m_html, font(), 360, m_alignment);
    return QSize(int(doc.idealWidth()) + 2, int(doc.size().height()) + 2);
}

int LinkButton::heightForWidth(int w) const
{
    QTextDocument doc;
    prepare(doc, m_html, font(), w, m_alignment);
    return int(doc.size().height()) + 2;
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QTextDocument doc;
    prepare(doc, m_html, font(), width(), m_alignment);
    const qreal top = std::max<qreal>(0, (height() - doc.size().height()) / 2);
    p.translate(0, top);
    doc.drawContents(&p);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, -int(top), -1, -int(top) - 1));
    }
}

// ---------------------------------------------------------------- ProgressButton

ProgressButton::ProgressButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_text(text), m_timer(new QTimer(this))
{
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 20) % 360;
        update();
    });
}

void ProgressButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    setText(busy ? QString() : m_text);
    setAccessibleName(m_text);
    if (busy)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

void ProgressButton::paintEvent(QPaintEvent *e)
{
    QPushButton::paintEvent(e);
    if (!m_busy)
        return;
    QPainter p(this);
    const int d = 22;
    drawSpinner(p, QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d), m_angle, m_spinner);
}

// ---------------------------------------------------------------- Spinner

Spinner::Spinner(QWidget *parent) : QWidget(parent), m_color(0x6B93F5), m_timer(new QTimer(this))
{
    setAccessibleName(QStringLiteral("Загрузка"));
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 20) % 360;
        update();
    });
    setFixedSize(48, 48);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawSpinner(p, QRectF(4, 4, width() - 8, height() - 8), m_angle, m_color);
}

void Spinner::showEvent(QShowEvent *) { m_timer->start(); }
void Spinner::hideEvent(QHideEvent *) { m_timer->stop(); }

// ---------------------------------------------------------------- SigninField

SigninField::SigninField(const QString &label, bool password, QWidget *parent) : QLineEdit(parent), m_label(label)
{
    setPlaceholderText(label);
    setAccessibleName(label);
    setObjectName(label);
    setMinimumHeight(48);
    if (password) {
        setEchoMode(QLineEdit::Password);
        m_eye = addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setText(QStringLiteral("Показать пароль"));
        connect(m_eye, &QAction::triggered, this, &SigninField::eyeToggled);
        // The field's own button for the action takes no focus: the eye
        // must be reachable by Tab and read by its text.
        for (QToolButton *b : findChildren<QToolButton *>())
            if (b->defaultAction() == m_eye) {
                b->setFocusPolicy(Qt::TabFocus);
                b->setAccessibleName(m_eye->text());
                connect(m_eye, &QAction::changed, b, [b, eye = m_eye] { b->setAccessibleName(eye->text()); });
            }
    }
}

void SigninField::setTextHidden(bool hidden)
{
    if (!m_eye)
        return;
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setText(hidden ? QStringLiteral("Показать пароль") : QStringLiteral("Скрыть пароль"));
    // An open eye while the text is hidden, a crossed-out one while it shows.
    m_eye->setIcon(signinIcon(hidden ? SigninGlyph::Eye : SigninGlyph::EyeOff,
                              m_palette.accent.isValid() ? m_palette.accent : QColor(0x41516B)));
}

void SigninField::setBorder(const QColor &color, double width)
{
    m_customBorder = true;
    m_borderColor = color;
    m_borderWidth = width;
    restyle();
}

void SigninField::applyPalette(const ThemeColors &p)
{
    m_palette = p;
    if (!m_customBorder)
        m_borderColor = p.border;
    restyle();
    if (m_eye)
        setTextHidden(isTextHidden());
}

void SigninField::restyle()
{
    const int w = std::max(1, int(m_borderWidth + 0.5));
    setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:%3px solid %4;border-radius:6px;"
                                 "padding:4px 10px;font-size:16px;}"
                                 "QLineEdit:focus{border:%5px solid %6;}")
                      .arg(cssColor(m_palette.fill), cssColor(m_palette.text))
                      .arg(w)
                      .arg(cssColor(m_borderColor))
                      .arg(std::max(w, 2))
                      .arg(cssColor(m_customBorder ? m_borderColor : m_palette.primary)));
    QPalette pal = palette();
    QColor ph = m_palette.accent;
    ph.setAlpha(160);
    pal.setColor(QPalette::PlaceholderText, ph);
    setPalette(pal);
}

void SigninField::mousePressEvent(QMouseEvent *e)
{
    QLineEdit::mousePressEvent(e);
    emit tapped();
}

// ---------------------------------------------------------------- CompletionField

CompletionField::CompletionField(const QString &label, QWidget *parent)
    : QWidget(parent), m_field(new SigninField(label, false, this)), m_options(new QListWidget(this))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(m_field);
    l->addWidget(m_options);
    m_options->setAccessibleName(label + QStringLiteral(": варианты"));
    m_options->setObjectName(label + QStringLiteral(" варианты"));
    m_options->hide();
    m_options->setMaximumHeight(150);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        emit textEdited(t);
        refill();
    });
    connect(m_field, &SigninField::tapped, this, [this] {
        emit tapped();
        refill();
    });
    m_options->installEventFilter(this);
    connect(m_options, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(item, false); });
}

void CompletionField::choose(QListWidgetItem *item, bool moveOn)
{
    const QString t = item->text();
    m_field->setText(t);
    emit textEdited(t);
    // Focus leaves the options before they hide, so it never falls into nothing.
    if (m_options->hasFocus())
        m_field->setFocus(Qt::OtherFocusReason);
    m_options->hide();
    if (moveOn)
        focusNextPrevChild(true);
}

QStringList CompletionField::filter(const QStringList &list, const QString &text)
{
    const QString needle = text.toLower();
    QStringList out;
    for (const QString &entry : list)
        if (needle.isEmpty() || entry.toLower().contains(needle))
            out << entry;
    return out;
}

QStringList CompletionField::shownOptions() const
{
    QStringList out;
    if (m_options->isHidden())
        return out;
    for (int i = 0; i < m_options->count(); ++i)
        out << m_options->item(i)->text();
    return out;
}

void CompletionField::refill()
{
    const QStringList shown = filter(m_source ? m_source() : QStringList(), m_field->text());
    m_options->clear();
    for (const QString &s : shown) {
        auto *item = new QListWidgetItem(s, m_options);
        item->setData(Qt::AccessibleTextRole, s);
    }
    m_options->setVisible(!shown.isEmpty() && m_field->hasFocus());
    if (!shown.isEmpty())
        m_options->setFixedHeight(std::min(150, 30 * int(shown.size()) + 6));
}

bool CompletionField::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && !m_options->isHidden()) {
        const auto *k = static_cast<QKeyEvent *>(e);
        const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Down from the field goes into the options, at the first.
        if (o == m_field && plain && k->key() == Qt::Key_Down && m_options->count() > 0) {
            m_options->setCurrentRow(0);
            m_options->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Enter on an option takes it; it never reaches the page's default button.
        if (o == m_options && plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (QListWidgetItem *item = m_options->currentItem())
                choose(item, true);
            return true;
        }
    }
    if (o == m_field && e->type() == QEvent::FocusIn)
        emit focused();
    // The options close once focus has left both the field and them.
    if ((o == m_field || o == m_options) && e->type() == QEvent::FocusOut && !m_options->hasFocus())
        QTimer::singleShot(150, m_options, [this] {
            if (!m_field->hasFocus() && !m_options->hasFocus())
                m_options->hide();
        });
    return QWidget::eventFilter(o, e);
}

void CompletionField::applyPalette(const ThemeColors &p)
{
    m_field->applyPalette(p);
    m_options->setStyleSheet(QStringLiteral("QListWidget{background:%1;color:%2;border:1px solid %3;font-size:15px;}"
                                            "QListWidget::item{padding:4px;}")
                                 .arg(cssColor(p.fill), cssColor(p.text), cssColor(p.border)));
}

// ---------------------------------------------------------------- SigninAppBar

SigninAppBar::SigninAppBar(const QString &title, QWidget *parent) : QWidget(parent), m_title(new QLabel(title))
{
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 4, 0);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_row->addSpacing(40);
    m_row->addWidget(m_title, 1);
    m_row->addSpacing(40);
}

void SigninAppBar::setTitle(const QString &title) { m_title->setText(title); }
QString SigninAppBar::title() const { return m_title->text(); }

QAbstractButton *SigninAppBar::setLeading(SigninGlyph glyph, const QString &name)
{
    auto *b = glyphButton(glyph, name, m_palette.text.isValid() ? m_palette.text : QColor(Qt::black), 24, this);
    delete m_row->takeAt(0);
    m_row->insertWidget(0, b);
    m_leading = b;
    m_glyphs.append({b, glyph});
    return b;
}

QAbstractButton *SigninAppBar::addTrailing(SigninGlyph glyph, const QString &name)
{
    auto *b = glyphButton(glyph, name, m_palette.text.isValid() ? m_palette.text : QColor(Qt::black), 24, this);
    if (m_trailing.isEmpty())
        delete m_row->takeAt(m_row->count() - 1);
    m_row->addWidget(b);
    m_trailing.append(b);
    m_glyphs.append({b, glyph});
    return b;
}

void SigninAppBar::applyPalette(const ThemeColors &p)
{
    m_palette = p;
    QFont f = m_title->font();
    f.setPixelSize(p.titleSize);
    f.setWeight(p.titleWeight);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(cssColor(p.titleColor)));
    for (auto &[b, g] : m_glyphs)
        b->setIcon(signinIcon(g, p.text));
    update();
}

void SigninAppBar::paintEvent(QPaintEvent *)
{
    if (m_transparent)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_palette.appBar.isValid() ? m_palette.appBar : QColor(0xDCD8CB));
    if (m_palette.appBarElevation > 0) {
        for (int i = 0; i < 4; ++i)
            p.fillRect(0, height() - 4 + i, width(), 1, QColor(0, 0, 0, 40 - i * 10));
    }
}

// ---------------------------------------------------------------- CardButton

namespace {
constexpr int kCardPadding = 11; // the style's padding and its border
constexpr int kCardMinHeight = 48;
} // namespace

CardButton::CardButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setMinimumHeight(kCardMinHeight);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont CardButton::textFont() const
{
    QFont f = font();
    f.setPixelSize(m_pixelSize);
    return f;
}

int CardButton::textFlags(int width) const
{
    // Words wrap; a single word longer than the card breaks where it must.
    const QFontMetrics fm(textFont());
    const int inner = qMax(1, width - 2 * kCardPadding);
    const QRect wrapped = fm.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, text());
    return Qt::AlignCenter | (wrapped.width() > inner ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
}

int CardButton::heightForWidth(int width) const
{
    const QFontMetrics fm(textFont());
    const int inner = qMax(1, width - 2 * kCardPadding);
    const QRect r = fm.boundingRect(QRect(0, 0, inner, 100000), textFlags(width), text());
    return qMax(kCardMinHeight, r.height() + 2 * kCardPadding);
}

QSize CardButton::sizeHint() const
{
    const int w = width() > 2 * kCardPadding ? width() : 200;
    return QSize(2 * kCardPadding + 20, heightForWidth(w));
}

QSize CardButton::minimumSizeHint() const { return QSize(2 * kCardPadding + 20, kCardMinHeight); }

void CardButton::paintEvent(QPaintEvent *)
{
    // The frame as the style draws it, the text wrapped by hand.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(textFont());
    painter.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding), textFlags(width()),
                     text());
}

void CardButton::applyPalette(const ThemeColors &p, int pointSize, int radius)
{
    m_textColor = p.text;
    m_pixelSize = pointSize;
    updateGeometry();
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                                 "padding:10px;font-size:%5px;text-align:center;}"
                                 "QPushButton:pressed{background:%6;}")
                      .arg(cssColor(p.fill), cssColor(p.text), cssColor(p.border))
                      .arg(radius)
                      .arg(pointSize)
                      .arg(cssColor(p.primary.lighter(130))));
}

QString raisedButtonStyle(const ThemeColors &p)
{
    const QColor fg = p.onPrimary;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:4px;padding:8px 16px;"
                          "font-size:16px;}"
                          "QPushButton:pressed{background:%3;}")
        .arg(cssColor(p.primary), cssColor(fg), cssColor(p.primary.darker(115)));
}

QString pageStyle(const ThemeColors &p) { return QStringLiteral("color:%1;").arg(cssColor(p.text)); }

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
}

void ToggleSwitch::setColors(const QColor &text, const QColor &active, const QColor &inactive)
{
    m_text = text;
    m_active = active;
    m_inactive = inactive;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(36 + 12 + fm.horizontalAdvance(text()) + 4, qMax(24, fm.height() + 6));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - 18) / 2.0, 36, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_active : m_inactive);
    p.drawRoundedRect(track, 9, 9);
    const double knob = 14;
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    p.setPen(m_text);
    p.drawText(QRectF(track.right() + 12, 0, width() - track.right() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}
