/*
 * Shows one form field and runs the sheet, dialog or event that a tap on it calls for. The style
 * is chosen once from the element's strings; it decides which children exist, how the box is
 * measured and which branch runTap() takes. The form model owns the value: rebuild() copies it
 * into m_value, and a change is written to the model and comes back with a rebuild. Handlers that
 * wait for a reply are coroutines, so they hold guarded pointers and test them after waiting,
 * because the field or the context may be gone by then.
 */
#include "form_widgets/custom_form_field.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/form_parsers.h"
#include "data_parsers/logger.h"
#include "form_widgets/date_sheets.h"
#include "form_widgets/element_style.h"
#include "form_widgets/form_field_widget/address_dialog.h"
#include "form_widgets/form_field_widget/html_show.h"
#include "form_widgets/form_field_widget/increment_dialog.h"
#include "form_widgets/form_field_widget/list_pickers.h"
#include "form_widgets/label_widget.h"
#include "form_widgets/text_dialog.h"
#include "json_models/item_list_model.h"
#include "models/form_model.h"
#include "models/image_button_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "statement_widget/mobile_not_edit.h"
#include "ui/progress_circle.h"
#include "ui/accessibility.h"

using namespace element_style;

namespace {
const QColor kGrey500(0xFF9E9E9E);
const QColor kGrey600(0xFF757575);
// The page's default text size.
constexpr double kTextSize = 14;
} // namespace

// ---- FieldSwitch ----

FieldSwitch::FieldSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("fieldSwitch"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    accessibility::setRole(this, QAccessible::CheckBox);
    accessibility::setState(this, accessibility::Checkable);
    // A click only announces the state wanted. m_on stays as it is until the owner calls setOn(),
    // so a refused change leaves the switch showing the stored value.
    connect(this, &QAbstractButton::clicked, this, [this] { emit flipped(!m_on); });
}

// Does not emit flipped, so a rebuild can set the state without starting an event.
void FieldSwitch::setOn(bool on)
{
    m_on = on;
    setAccessibleDescription(on ? QStringLiteral("включено") : QStringLiteral("выключено"));
    accessibility::setState(this, accessibility::Checkable | (on ? accessibility::Checked : 0u));
    update();
}

void FieldSwitch::setColors(const QColor &active, const QColor &track, const QColor &thumb)
{
    m_active = active;
    m_track = track;
    m_thumb = thumb;
    update();
}

void FieldSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(4, 7, width() - 8, 14);
    QColor t = m_on ? m_active : m_track;
    // The track takes the active colour at half strength, so that the thumb in full colour stands
    // out on it.
    if (m_on)
        t.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(t);
    p.drawRoundedRect(track, 7, 7);
    const double d = 20;
    // The thumb is 20 wide and stays 2 from the edge: in a switch 50 wide it starts at 2 when off
    // and at 28 when on.
    const QRectF thumb(m_on ? width() - d - 2 : 2, (height() - d) / 2, d, d);
    p.setBrush(m_on ? m_active : m_thumb);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawEllipse(thumb);
}

// ---- CustomFormField ----

template <class E>
CustomFormField::Props CustomFormField::sharedProps(const E &e)
{
    // Gathers what editors and panels have in common, so that most of the class need not ask which
    // of the two it holds.
    Props p;
    p.name = e.name, p.left = e.left, p.top = e.top, p.width = e.width, p.height = e.height;
    p.anchors = e.anchors, p.visible = e.visible, p.enabled = e.enabled, p.readOnly = e.readOnly;
    p.mobileNotEdit = e.mobileNotEdit, p.editStyle = e.editStyle, p.typeName = e.typeName, p.tag = e.tag;
    p.text = e.text, p.emptyText = e.emptyText, p.fontStyle = e.fontStyle, p.fontColor = e.fontColor;
    p.painting = e.painting, p.content = e.content;
    // For a panel this branch is dropped at compile time, so the panel type need not have these
    // members. They keep their defaults, and the empty hint makes rebuild() name the field by its
    // emptyText.
    if constexpr (std::is_same_v<E, FSectionEditor>)
        p.hint = e.hint, p.objType = e.objType, p.onDropDownList = e.onDropDownList, p.pickList = e.pickList;
    return p;
}

CustomFormField::CustomFormField(AppContext *context, const FSectionEditor &editor, double formWidth, QWidget *parent)
    : CustomFormField(context, editor, sharedProps(editor), formWidth, parent)
{}

CustomFormField::CustomFormField(AppContext *context, const FSectionPanel &panel, double formWidth, QWidget *parent)
    : CustomFormField(context, panel, sharedProps(panel), formWidth, parent)
{}

// The style is computed from m_props and not from the parameter, which has been moved from by
// then, so m_props has to be initialised before m_style.
CustomFormField::CustomFormField(AppContext *context, std::variant<FSectionEditor, FSectionPanel> element, Props props,
                                 double formWidth, QWidget *parent)
    : QWidget(parent), m_context(context), m_element(std::move(element)), m_props(std::move(props)),
      m_style(styleOf(m_props.editStyle, m_props.typeName, m_props.content)), m_core(this, context, formWidth)
{
    setObjectName(m_props.name);
    setCursor(Qt::PointingHandCursor);
    // Has to come before start(), because rebuild() uses m_switch and m_html without checking
    // them.
    buildChildren();
    accessibility::setRole(this, fieldRole(m_style));
    // The switch of a switch field takes the keys itself.
    m_core.setKeyTap([this] { tap(); }, [this] { return m_style != Style::Switch; });
    if (context) {
        // Nothing of the parameter model is drawn; a build would show the same value.
        connect(&context->param(), &ParamModel::changed, this, [this] {
            // The handler is not told which value changed, so the field compares its own with the
            // one it shows and rebuilds only on a difference.
            if (m_context && m_context->form().fields().editorValues.value(m_props.name) != m_value)
                m_core.rebuilder()->rebuildNow();
        });
    }
    m_core.start([this] { rebuild(); }, [this] { return modelInputs(); });
}

// The label is not the field's child and can outlive it. Its focus proxy is cleared only if it
// still points here, as another field may hold it.
CustomFormField::~CustomFormField()
{
    if (m_captionLabel && m_captionLabel->focusProxy() == keyTarget())
        m_captionLabel->setFocusProxy(nullptr);
}

// The widget that takes the keyboard focus: the switch if there is one, otherwise the field
// itself.
QWidget *CustomFormField::keyTarget() { return m_switch ? static_cast<QWidget *>(m_switch) : this; }

// Finds the text label that stands to the left of the field and passes its focus on to the field.
// Run again after each build, it also lets go of a label that no longer fits.
void CustomFormField::adoptCaption()
{
    QWidget *target = keyTarget();
    QWidget *caption = nullptr;
    // A field that is hidden or outside the tab order looks for no label, but still goes on to
    // release the one it had.
    if (m_visible && parentWidget() && (target->focusPolicy() & Qt::TabFocus)) {
        const QRect f = geometry();
        for (QObject *o : parentWidget()->children()) {
            auto *label = qobject_cast<LabelWidget *>(o);
            if (!label || label->isHidden())
                continue;
            // A label with a menu of its own stays a control.
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(label);
            if (!i || i->role() != QAccessible::StaticText)
                continue;
            const QRect r = label->geometry();
            const int middle = r.center().y();
            // The label has to end at most 2 past the field's left edge, with its middle within
            // the field's height; the nearest one wins. For a field starting at 100, labels ending
            // at 60 and 95 give the second, and one ending at 103 is passed over.
            if (r.right() <= f.left() + 2 && middle >= f.top() && middle <= f.bottom() &&
                (!caption || r.right() > caption->geometry().right()))
                caption = label;
        }
    }
    if (m_captionLabel && m_captionLabel != caption && m_captionLabel->focusProxy() == target)
        m_captionLabel->setFocusProxy(nullptr);
    // A label that already serves another field is left to it. m_captionLabel may then name a
    // label whose proxy is not this field, so the proxy is compared before it is cleared.
    if (caption && !caption->focusProxy())
        caption->setFocusProxy(target);
    m_captionLabel = caption;
}

// rebuild() derives the editable and popup states from this role, so a change here changes those
// too.
QAccessible::Role CustomFormField::fieldRole(Style style)
{
    switch (style) {
    case Style::Date:
    case Style::List:
    case Style::Period:
    case Style::Button:
    case Style::Address:
        return QAccessible::ComboBox; // a value chosen in a picker
    case Style::Step:
        return QAccessible::SpinBox;
    case Style::Switch:
        return QAccessible::Grouping;
    case Style::Text:
    case Style::Html:
        break;
    }
    return QAccessible::EditableText;
}

CustomFormField::Style CustomFormField::styleOf(const QString &editStyle, const QString &typeName,
                                                const QString &content)
{
    // The first match wins, so the order of the tests counts. A string with both "список" and
    // "кнопка" is a List, and listFlow() looks for the second word to choose where the entries
    // come from.
    if (editStyle.contains(u"дата"))
        return Style::Date;
    if (editStyle.contains(u"список"))
        return Style::List;
    if (editStyle.contains(u"чек"))
        return Style::Switch;
    if (editStyle.contains(u"кнопка"))
        return typeName.contains(u"КалендарныйПериод") ? Style::Period : Style::Button;
    if (editStyle.contains(u"спин"))
        return Style::Step;
    // Content matters only when none of the words above matched, and it goes before "address": a
    // field with both is shown as Html.
    if (content.isEmpty())
        return editStyle.contains(u"address") ? Style::Address : Style::Text;
    return Style::Html;
}

// Boils the field's stored value down to one number for the core, which gets this function in
// start(). Without a context there is no value, and the result is 0.
int CustomFormField::modelInputs() const
{
    if (!m_context)
        return 0;
    return int(qHash(m_context->form().fields().editorValues.value(m_props.name)));
}

// rebuild() takes the icon's room from the text by this answer, so a style added here also needs a
// case in paintIcon().
bool CustomFormField::hasIcon() const
{
    switch (m_style) {
    case Style::Date:
    case Style::List:
    case Style::Period:
    case Style::Button:
    case Style::Step:
        return true;
    default:
        return false;
    }
}

// Runs once, from the constructor. Only Switch and Html have child widgets; the other styles are
// painted by the field itself.
void CustomFormField::buildChildren()
{
    if (m_style == Style::Switch) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_switch = new FieldSwitch;
        // A switch without text still needs a name to be read out, so the field's name stands in.
        m_switch->setAccessibleName(m_props.text.isEmpty() ? m_props.name : m_props.text);
        connect(m_switch, &FieldSwitch::flipped, this, [this](bool on) { switchFlipped(on); });
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        if (!m_props.text.isEmpty()) {
            m_caption = new QLabel(m_props.text);
            m_caption->setObjectName(QStringLiteral("fieldCaption"));
            m_caption->setTextFormat(Qt::PlainText);
            // A click on the caption goes through to the field, whose tap() flips the value too.
            m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont f = m_caption->font();
            f.setPixelSize(int(kTextSize));
            m_caption->setFont(f);
            row->addWidget(m_caption, 1);
        } else {
            row->addStretch(1);
        }
    } else if (m_style == Style::Html) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_htmlScroll = new QScrollArea;
        m_htmlScroll->setObjectName(QStringLiteral("htmlScroll"));
        m_htmlScroll->setFrameShape(QFrame::NoFrame);
        m_htmlScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_htmlScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_htmlScroll->setAlignment(Qt::AlignCenter);
        m_htmlScroll->viewport()->setAutoFillBackground(false);
        // An editor has no panel to show, so it gets an empty one; m_html is therefore set
        // whenever the style is Html.
        if (const FSectionPanel *p = panel())
            m_html = new HtmlShow(*p);
        else
            m_html = new HtmlShow(FSectionPanel{});
        // Taps on the view belong to the field.
        m_html->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_html->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_htmlScroll->setWidget(m_html);
        // The viewport gets wheel events before the field does, so eventFilter() has to catch them
        // there.
        m_htmlScroll->viewport()->installEventFilter(this);
        layout->addWidget(m_htmlScroll);
        // A document that is ready at once needs neither the circle nor the extra rebuild.
        if (m_html->isLoading()) {
            auto *circle = new ProgressCircle(this, 32);
            circle->setObjectName(QStringLiteral("htmlLoading"));
            circle->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_htmlLoading = circle;
            connect(m_html, &HtmlShow::documentReady, this, [this] {
                // The circle goes first, since rebuild() shows every child and would place the
                // circle again.
                delete m_htmlLoading;
                m_htmlLoading = nullptr;
                rebuild();
            });
        }
    }
}

// Works out place, value, colours and accessible texts, and stores what paintEvent() needs. It may
// run at any time and any number of times, so each build sets its results afresh.
void CustomFormField::rebuild()
{
    const QRectF anchored =
        m_core.anchoredBox(m_props.anchors, m_props.left, m_props.top, m_props.width, m_props.height);
    const double w = anchored.width();
    const double h = anchored.height();
    m_visible = m_core.setShown(m_props.visible);
    // Read for a hidden field too: the change handler compares m_value with the model, and a stale
    // one would cause a rebuild at every signal.
    m_value = m_context ? m_context->form().fields().editorValues.value(m_props.name) : QString();
    if (!m_visible) {
        // An empty box with no size at the field's place.
        m_box = QRectF(anchored.topLeft(), QSizeF(0, 0));
        setGeometry(m_box.toRect());
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->hide();
        update();
        // Called directly, because a hidden field only gives its label up and needs no neighbour
        // in place for that.
        adoptCaption();
        return;
    }
    // Undoes the hiding done by a build in which the field was not visible.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->show();

    // A width of exactly 49 becomes 150, except for an address. Otherwise a switch gives up 10 and
    // an address 5, so 200 becomes 190 or 195.
    double boxWidth = w == 49 ? 150 : w;
    if (m_style == Style::Switch)
        boxWidth = w == 49 ? 150 : w - 10;
    else if (m_style == Style::Address)
        boxWidth = w - 5;
    boxWidth = qMax(0.0, boxWidth);
    m_box = QRectF(anchored.left(), anchored.top(), boxWidth, qMax(0.0, h));
    // The icon takes a square of 0.7 of the height plus 5: a field of 200 by 20 leaves 200 - 19 =
    // 181 for the text.
    if (hasIcon())
        m_textWidth = qMax(0.0, w - (h * 0.7 + 5));
    else if (m_style == Style::Address)
        m_textWidth = qMax(0.0, w - 5);
    else
        m_textWidth = qMax(0.0, w);
    // Rounds outwards, so a box with fractions is not cut at its edges.
    setGeometry(m_box.toAlignedRect());

    const ThemeModel *theme = m_context ? &m_context->theme() : nullptr;
    const bool greyBox = m_style == Style::List ? m_props.enabled == u"0" : m_props.readOnly == u"1";
    // An invalid colour means no fill, and paintEvent() tests for it. The grey needs a theme, so
    // without one there is none.
    m_background = greyBox && theme ? theme->greyColor() : QColor();
    m_font = elementFont(font(), QString(), kTextSize);

    m_shownText = m_value;
    m_emptyShown = false;
    switch (m_style) {
    case Style::Date:
    case Style::List:
    case Style::Period:
    case Style::Button:
    case Style::Step:
    case Style::Text:
        // May put a placeholder into m_shownText and set m_emptyShown; the accessible texts
        // further down depend on both.
        colourValueLine();
        setAccessibleName(m_shownText);
        break;
    case Style::Address:
        m_textColor = theme ? theme->textColor() : QColor(Qt::black);
        setAccessibleName(m_value);
        break;
    case Style::Switch: {
        m_switch->setOn(m_value == u"1");
        if (theme) {
            m_switch->setColors(theme->primarySwatch().base, QColor(0xFF9E9E9E),
                                theme->themeType() == ThemeType::dark ? QColor(0xFFBDBDBD) : QColor(Qt::white));
            if (m_caption)
                m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(theme->textColor())));
        }
        setAccessibleName(m_props.text);
        break;
    }
    case Style::Html: {
        // The text is laid out 50 wider than the field, so there is something to scroll sideways:
        // a field of 300 gets 350. The height leaves room for the bar, which is always on.
        const int inner = qMax(0, int(w) + 50);
        m_html->setFixedSize(inner, qMax(0, int(h) - m_htmlScroll->horizontalScrollBar()->sizeHint().height()));
        if (theme) {
            // The text area is made see-through so that the field's own background, grey when
            // read-only, stays visible.
            QPalette pal = m_html->palette();
            pal.setColor(QPalette::Base, Qt::transparent);
            pal.setColor(QPalette::Text, theme->textColor());
            m_html->setPalette(pal);
            styleScrollBar(m_htmlScroll->horizontalScrollBar());
        }
        if (ProgressCircle *circle = m_htmlLoading) {
            if (theme)
                circle->setColor(theme->primarySwatch().base);
            // The circle is in no layout, so each build centres it by hand and lifts it above the
            // text: in a box 200 wide it starts at 84.
            circle->setGeometry(qMax(0, (int(boxWidth) - 32) / 2), qMax(0, (int(h) - 32) / 2), 32, 32);
            circle->raise();
        }
        setAccessibleName(m_html->toPlainText());
        break;
    }
    }
    if (m_style != Style::Switch) {
        // Read as a field: its hint (or the text shown when empty) names it,
        // what it shows is its value.
        // An empty field is read as empty, the text it shows in grey (or
        // its date mask) as its description, not as its value.
        const QString shown = m_emptyShown ? QString() : accessibleName();
        const QString label = !m_props.hint.isEmpty() ? m_props.hint : m_props.emptyText;
        accessibility::setValue(this, shown);
        // The value was taken from the accessible name that the switch statement set, so the label
        // may replace that name only now.
        if (!label.isEmpty())
            setAccessibleName(label);
        const QString placeholder = m_emptyShown && m_style != Style::Date ? m_shownText : QString();
        setAccessibleDescription(placeholder);
        // The field counts as enabled only with exactly "1", as in guardsPass(), so what is read
        // out agrees with what a tap does.
        const bool readOnly = m_props.readOnly == u"1" || m_props.enabled != u"1";
        // A text field is typed into (in its sheet): editable unless read-only.
        const bool editable = !readOnly && fieldRole(m_style) == QAccessible::EditableText;
        accessibility::setState(this, (readOnly ? accessibility::ReadOnly : 0u) |
                                          (editable ? accessibility::Editable : 0u) |
                                          (fieldRole(m_style) == QAccessible::ComboBox ? accessibility::HasPopup : 0u));
    }
    update();
    // Once the form's other widgets are placed.
    QMetaObject::invokeMethod(this, &CustomFormField::adoptCaption, Qt::QueuedConnection);
}

// Settles font, text and colours for the styles that show one line. rebuild() has to set
// m_shownText to the value and clear m_emptyShown first, because a field with a value leaves both
// untouched here.
void CustomFormField::colourValueLine()
{
    const ThemeModel *theme = m_context ? &m_context->theme() : nullptr;
    const bool standard = !theme || theme->themeType() == ThemeType::standart;
    const bool dark = theme && theme->themeType() == ThemeType::dark;
    m_font = elementFont(font(), m_props.fontStyle, kTextSize);

    if (m_value.isEmpty()) {
        if (m_style == Style::Date)
            m_shownText = QStringLiteral("__.__.____");
        else if (m_style == Style::List || m_style == Style::Text)
            m_shownText = m_props.emptyText;
        else
            m_shownText = QString();
        // Period, button and step fields have no placeholder and stay blank, which does not count
        // as a shown one.
        m_emptyShown = !m_shownText.isEmpty();
        m_textColor = dark ? kGrey500 : kGrey600;
    } else if (standard || nativeColor(m_props.fontColor)) {
        QString colour = m_props.fontColor;
        if (m_style == Style::Date && !standard && colour == u"000:128:255")
            colour = QStringLiteral("107:147:245");
        // A word the parser rejects: black on the standard page, else the theme's text colour.
        m_textColor = colorParse(colour).value_or(standard ? QColor(Qt::black) : theme->textColor());
    } else {
        // Reached only with a theme, since a null one counts as standard above; the same holds for
        // the icon colour below.
        m_textColor = m_props.painting == u"темным" ? theme->accentColor() : theme->textColor();
    }

    if (standard)
        m_iconColor = kGrey500;
    else
        m_iconColor = m_props.painting == u"темным" ? theme->accentColor() : theme->textColor();
}

bool CustomFormField::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void CustomFormField::paintEvent(QPaintEvent *)
{
    if (!m_visible)
        return;
    QPainter p(this);
    const QRectF area(0, 0, m_box.width(), m_box.height());
    if (m_background.isValid())
        p.fillRect(area, m_background);
    // The children of these two styles draw everything but the background.
    if (m_style == Style::Switch || m_style == Style::Html)
        return;
    p.setFont(m_font);
    p.setPen(m_textColor);
    if (m_style == Style::Address) {
        // An address wraps over several lines and is cut off at the box, where the other styles
        // elide a single line.
        p.setClipRect(QRectF(0, 0, m_textWidth, m_box.height()));
        p.drawText(QRectF(0, 0, m_textWidth, m_box.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_value);
        return;
    }
    const QFontMetricsF fm(m_font);
    const double textWidth = qMin(m_textWidth, m_box.width());
    // Line breaks become spaces first, so that a value of several lines is shown and elided as
    // one.
    const QString line = fm.elidedText(QString(m_shownText).replace(u'\n', u' '), Qt::ElideRight, textWidth);
    p.save();
    p.setClipRect(QRectF(0, 0, textWidth, m_box.height()));
    p.drawText(QRectF(0, 0, textWidth, m_box.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    p.restore();
    if (hasIcon()) {
        // The same 0.7 and 5 as in rebuild(): in a box of 200 by 20 the icon is 14 wide and starts
        // at 181, where the text ends.
        const double side = m_box.height() * 0.7;
        paintIcon(p, QRectF(m_box.width() - side - 5, (m_box.height() - side) / 2, side, side));
    }
}

// Every measure is a fraction of the square's side, so the icon grows with the field's height.
// Styles without an icon draw nothing.
void CustomFormField::paintIcon(QPainter &p, const QRectF &a) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = a.width();
    // Keeps thin icons readable: a side of 14 gives the minimum of 1.2, a side of 24 gives 2.
    const double stroke = qMax(1.2, s / 12);
    p.setPen(QPen(m_iconColor, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (m_style) {
    case Style::Date: {
        const QRectF body = a.adjusted(s * 0.15, s * 0.2, -s * 0.15, -s * 0.1);
        p.drawRoundedRect(body, s * 0.06, s * 0.06);
        p.drawLine(QPointF(body.left(), body.top() + s * 0.2), QPointF(body.right(), body.top() + s * 0.2));
        p.drawLine(QPointF(body.left() + s * 0.18, a.top() + s * 0.1),
                   QPointF(body.left() + s * 0.18, body.top() + s * 0.08));
        p.drawLine(QPointF(body.right() - s * 0.18, a.top() + s * 0.1),
                   QPointF(body.right() - s * 0.18, body.top() + s * 0.08));
        p.setPen(Qt::NoPen);
        p.setBrush(m_iconColor);
        // Two rows of three squares stand for the days of the calendar.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(
                    QRectF(body.left() + s * (0.1 + c * 0.18), body.top() + s * (0.32 + r * 0.17), s * 0.1, s * 0.1));
        break;
    }
    case Style::List: {
        QPainterPath tri;
        tri.moveTo(a.left() + s * 0.25, a.top() + s * 0.4);
        tri.lineTo(a.right() - s * 0.25, a.top() + s * 0.4);
        tri.lineTo(a.center().x(), a.top() + s * 0.65);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(m_iconColor);
        p.drawPath(tri);
        break;
    }
    case Style::Period:
    case Style::Button: {
        p.setPen(Qt::NoPen);
        p.setBrush(m_iconColor);
        const double d = s * 0.16;
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(a.left() + s * (0.2 + i * 0.3), a.center().y()), d / 2 + 0.5, d / 2 + 0.5);
        break;
    }
    case Style::Step: {
        const double cx = a.center().x();
        p.drawPolyline(QPolygonF({QPointF(cx - s * 0.22, a.top() + s * 0.4), QPointF(cx, a.top() + s * 0.18),
                                  QPointF(cx + s * 0.22, a.top() + s * 0.4)}));
        p.drawPolyline(QPolygonF({QPointF(cx - s * 0.22, a.top() + s * 0.6), QPointF(cx, a.top() + s * 0.82),
                                  QPointF(cx + s * 0.22, a.top() + s * 0.6)}));
        break;
    }
    default:
        break;
    }
    p.restore();
}

// Only marks the press; the tap comes with the release. Other buttons, and presses on a hidden
// field, are left to the parent.
void CustomFormField::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_visible) {
        e->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_dragFrom = e->position().toPoint();
}

void CustomFormField::mouseMoveEvent(QMouseEvent *e)
{
    // Only the HTML text can be dragged. m_dragging is tested as well, because m_pressed is
    // cleared once a drag has begun.
    if (m_style != Style::Html || !(e->buttons() & Qt::LeftButton) || !(m_pressed || m_dragging)) {
        e->ignore();
        return;
    }
    const QPoint at = e->position().toPoint();
    // A finger that moves less than the platform's drag distance is still making a tap.
    if (!m_dragging && (at - m_dragFrom).manhattanLength() < QApplication::startDragDistance())
        return;
    // A drag moves the text under the finger and is no tap.
    m_dragging = true;
    m_pressed = false;
    const QPoint moved = at - m_dragFrom;
    // The start point follows the finger, so the next move yields a step and not the whole way.
    m_dragFrom = at;
    QScrollBar *down = m_html->verticalScrollBar();
    QScrollBar *across = m_htmlScroll->horizontalScrollBar();
    // The bars run against the finger: moving up by 30 gives -30 here and raises the bar's value
    // by 30.
    down->setValue(down->value() - moved.y());
    across->setValue(across->value() - moved.x());
}

void CustomFormField::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_dragging = false;
    // A drag has cleared the mark, so its release is no tap; neither is a release outside the
    // field.
    if (!wasPressed || !rect().contains(e->position().toPoint()))
        return;
    tap();
}

void CustomFormField::wheelEvent(QWheelEvent *e)
{
    // scrollHtml() needs the HTML children, so the style is tested first. A wheel that moved
    // nothing stays unaccepted and goes on to the parent.
    e->setAccepted(m_style == Style::Html && m_visible && scrollHtml(e));
}

// Returning true keeps the viewport from handling a wheel turn that has already moved the text.
// Everything else takes its usual way.
bool CustomFormField::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the text reaches the sideways area first: the text takes it.
    if (m_htmlScroll && watched == m_htmlScroll->viewport() && event->type() == QEvent::Wheel && m_visible &&
        scrollHtml(static_cast<QWheelEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns whether the bar moved, which is how the callers learn that an end has been reached: a
// bar at its maximum keeps its value on a further turn down, and the result is false.
bool CustomFormField::scrollHtml(QWheelEvent *e)
{
    // Up and down move the text, sideways the wide area; at its end the wheel
    // goes on to the page.
    const bool sideways = qAbs(e->angleDelta().x()) > qAbs(e->angleDelta().y());
    QScrollBar *bar = sideways ? m_htmlScroll->horizontalScrollBar() : m_html->verticalScrollBar();
    const int before = bar->value();
    // The bar gets an event of its own, so the accepted flag of the original stays for the caller
    // to set. Only the turn matters to the bar, so the positions are left empty.
    QWheelEvent forwarded(QPointF(), QPointF(), e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(),
                          e->phase(), e->inverted(), e->source(), e->pointingDevice());
    QCoreApplication::sendEvent(bar, &forwarded);
    return bar->value() != before;
}
// The second press of a double click: its first press was the tap.
void CustomFormField::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }

// The gate in front of each tap action; it also makes sure that there is a context, which the
// actions use unchecked. The notice comes before the test of enabled, so a disabled field marked
// mobileNotEdit still shows it.
bool CustomFormField::guardsPass(bool readOnlyChecked, bool readOnlyMustBeZero)
{
    if (!m_context || !m_visible)
        return false;
    if (m_props.mobileNotEdit == u"1") {
        mobileNotEdit(navigatorOf(m_context));
        return false;
    }
    if (m_props.enabled != u"1")
        return false;
    if (readOnlyChecked) {
        // The strict form wants exactly "0", the other refuses only "1": an empty readOnly fails
        // the first and passes the second.
        if (readOnlyMustBeZero ? m_props.readOnly != u"0" : m_props.readOnly == u"1")
            return false;
    }
    return true;
}

// Lets one handler run at a time: further taps are dropped while an earlier one still waits for a
// reply. The flag is a member, so it is reset only if the field still exists after the wait.
QCoro::Task<> CustomFormField::tap()
{
    if (m_handlerRunning)
        co_return;
    QPointer<CustomFormField> self(this);
    m_handlerRunning = true;
    co_await runTap();
    if (self)
        self->m_handlerRunning = false;
}

// Runs the action of the field's style and relies on tap() to hold m_handlerRunning meanwhile.
// Styles that change the value through a text or date sheet use the strict read-only test.
QCoro::Task<> CustomFormField::runTap()
{
    switch (m_style) {
    case Style::Date:
        if (guardsPass(true, true))
            getDate(m_context, *editor(), fieldDate(m_value));
        break;
    case Style::List:
        if (guardsPass(false, false))
            co_await listFlow();
        break;
    case Style::Switch:
        if (guardsPass(false, false)) {
            // This is a tap beside the switch, so no wanted state comes with it. The stored value
            // is turned round instead: "0" gives "1" and "1" gives "0".
            const QString now = m_context->form().fields().editorValues.value(m_props.name);
            const QString flipped = now == u"0" ? QStringLiteral("1") : QStringLiteral("0");
            co_await switchEvent(flipped);
        }
        break;
    case Style::Period:
        if (guardsPass(false, false))
            co_await periodFlow();
        break;
    case Style::Button:
        // The button of this name opens the text dialog and so respects readOnly; other buttons
        // send their event without asking for it.
        if (m_props.name == u"Текст") {
            if (guardsPass(true, true))
                openTextDialog();
        } else if (guardsPass(false, false)) {
            FormModel &form = m_context->form();
            form.sections().elementEvent(m_props.name, form.sections().sectionID, QStringLiteral("0"), *editor(),
                                         QStringLiteral("2"), std::nullopt, this);
        }
        break;
    case Style::Step:
        if (guardsPass(false, false))
            incrementDialogForm(m_context, *editor());
        break;
    case Style::Text:
    case Style::Html:
        if (guardsPass(true, true))
            openTextDialog();
        break;
    case Style::Address:
        if (!guardsPass(true, false))
            break;
        if (const FSectionPanel *p = panel()) {
            // Emptied before the dialog opens, so that addresses from an earlier search do not
            // turn up in it.
            m_context->param().addresses.clear();
            dropdownAddresDialog(m_context, this, *p);
        } else {
            // The address search takes panels only.
            logger().i(QStringLiteral("address editor \"%1\": no address search for an editor").arg(m_props.name));
        }
        break;
    }
}

// Handles a click on the switch itself, which does not pass through tap() and so has to test and
// set the same flag. When it is refused nothing needs undoing, since the switch has not changed
// its own state.
QCoro::Task<> CustomFormField::switchFlipped(bool on)
{
    if (m_handlerRunning || !guardsPass(false, false))
        co_return;
    QPointer<CustomFormField> self(this);
    m_handlerRunning = true;
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    co_await switchEvent(value);
    if (self)
        self->m_handlerRunning = false;
}

// The value is passed by copy, because a reference could dangle once the coroutine has been
// suspended.
QCoro::Task<> CustomFormField::switchEvent(QString value)
{
    QPointer<CustomFormField> self(this);
    FormModel &form = m_context->form();
    // A copy in the coroutine's own frame outlives the field, which may be deleted while the event
    // is under way.
    const FSectionEditor element = *editor();
    // Stored before the event is sent, so that the rebuild below already shows the new state and
    // not the old one until the reply.
    form.fields().setEditorValue(element.name, value);
    // The switch shows what is stored: now, and after the event whatever its outcome.
    rebuild();
    const QString sectionID = form.sections().sectionID;
    const QString tag = QStringLiteral("0");
    co_await form.sections().elementEvent(element.name, sectionID, tag, element, value, std::nullopt, this);
    // The event may have changed the stored value again, so the switch is set from it once more if
    // the field is still there.
    if (self)
        self->rebuild();
}

// Gets the entries from one of three places: a classifier list, the values of an object type, or
// the element's own pick list. The first two wait for a reply and check the field and the context
// afterwards; the third does not wait at all.
QCoro::Task<> CustomFormField::listFlow()
{
    QPointer<CustomFormField> self(this);
    QPointer<AppContext> app = m_context;
    const FSectionEditor element = *editor();
    if (element.onDropDownList.contains(u"HandleClassifier")) {
        const Result<ItemListModel> list = co_await app->form().sections().loadElementList(element.name);
        if (!self || !app)
            co_return;
        if (!list) {
            // The details stay in the last reply text.
            app->form().showError(QStringLiteral("Не удалось загрузить список."), this);
            co_return;
        }
        // The entries are handed to the model before the list opens.
        app->imageButton().setItems(list->Items);
        dropdownElementList(app, this, *list, element);
        co_return;
    }
    // The style is List although this word is in the string too, because styleOf() tests for
    // "список" first.
    if (element.editStyle.contains(u"кнопка")) {
        const Result<> loaded = co_await app->form().fields().getObjectValue(element.objType);
        if (!self || !app)
            co_return;
        if (!loaded) {
            app->form().showError(QStringLiteral("Не удалось загрузить значения."), this);
            co_return;
        }
        dropdownDialogGetobject(app, this, element);
        co_return;
    }
    QStringList entries = element.pickList.split(QStringLiteral("\r\n"));
    // Empty entries are dropped, including the one after a closing line break: "A\r\n\r\nB\r\n"
    // leaves A and B.
    entries.removeAll(QString());
    app->form().fields().setPickList(entries);
    app->imageButton().setOptions(entries);
    dropdownDialogForm(app, this, element);
}

QCoro::Task<> CustomFormField::periodFlow()
{
    QPointer<CustomFormField> self(this);
    QPointer<AppContext> app = m_context;
    const FSectionEditor element = *editor();
    // A tag of "0" is replaced by the one the form holds under the field's name; any other tag is
    // used as it stands.
    const QString tag = element.tag == u"0" ? app->form().fields().editorTags.value(element.name)
                                            : element.tag.toString();
    const Result<QStringList> period = co_await app->form().fields().getDialogParams(element.objType, tag);
    if (!self || !app)
        co_return;
    // Without the stored period (none, or it could not be read: logged, in the
    // last reply) the sheet opens on today; setting one does not need it.
    std::optional<QDate> start = QDate::currentDate();
    std::optional<QDate> end = start;
    // Only a reply of exactly two entries is taken as start and end. With any other count both
    // stay on today.
    if (period && period->size() == 2) {
        start = fieldDate(period->at(0));
        end = fieldDate(period->at(1));
    }
    getRangeDate(app, element, start, end);
}

// Called after guardsPass(), so the context is there. The element's type selects the textDialog()
// overload, and the value is read from the model at this moment, not from the last build.
void CustomFormField::openTextDialog()
{
    // Opened with the value on show; an HTML panel has no "Hint", so no title.
    const QString value = m_context->form().fields().editorValues.value(m_props.name);
    if (const FSectionEditor *e = editor())
        textDialog(m_context, this, *e, value);
    else if (const FSectionPanel *p = panel())
        textDialog(m_context, this, *p, value);
}
