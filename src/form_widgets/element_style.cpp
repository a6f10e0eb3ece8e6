/*
 * Turns an element's property texts into bounded numbers, boxes, colours and fonts, and gives
 * widgets a common background fill and thin scroll bars. Number texts pass through one parser that
 * clamps them, so the box built from them stays in range; colour texts that do not parse fall back
 * to the theme's text colour. Window sizes come from the widget's own window, then the
 * navigator's, then fixed defaults. Text widths and the shared scroll bar style live in function
 * statics without a lock, so calls belong on the UI thread.
 */
#include "form_widgets/element_style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "models/element_widget_factory.h"
#include "data_parsers/form_parsers.h"
#include "models/theme_model.h"

namespace element_style {

std::optional<double> number(const QString &text)
{
    // Most coordinates are short whole numbers: read those digit by digit,
    // exactly as toDouble() would, without its locale machinery.
    const qsizetype size = text.size();
    // Nine characters hold at most 999999999, which a double carries exactly: "12" gives 1, then 1
    // * 10 + 2.
    if (size > 0 && size <= 9) {
        const QChar *c = text.constData();
        const bool negative = c[0] == u'-';
        qsizetype i = negative ? 1 : 0;
        if (i < size && (c[i] != u'0' || i + 1 == size)) {
            double v = 0;
            for (; i < size && c[i] >= u'0' && c[i] <= u'9'; ++i)
                v = v * 10 + (c[i].unicode() - u'0');
            if (i == size && size > (negative ? 1 : 0))
                return std::clamp(negative ? -v : v, -kMaxCoordinate, kMaxCoordinate);
        }
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // A finite value out of range is kept at the limit, not refused: "1e300" gives 1000000.
    return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

double numberOr(const QString &text, double fallback) { return number(text).value_or(fallback); }

// The parent check matters because window() of a widget without a parent is the widget itself,
// whose size says nothing of the page. Null when neither the widget nor the navigator offers a
// window.
static const QWidget *hostWindow(const QWidget *widget, AppContext *context)
{
    // A widget on a parked list sheet measures itself against the application's window.
    if (widget && widget->parentWidget() && !WidgetList::isParkedSheet(widget->window()))
        return widget->window();
    if (context && navigatorOf(context))
        return navigatorOf(context)->window();
    return nullptr;
}

double windowWidth(const QWidget *widget, AppContext *context)
{
    // The width is a whole number held in a double, so ElementRebuilder can compare it with == to
    // see whether a build is out of date.
    const QWidget *w = hostWindow(widget, context);
    return w ? w->width() : 410.0;
}

double windowHeight(const QWidget *widget, AppContext *context)
{
    const QWidget *w = hostWindow(widget, context);
    // With no window to measure, the height is taken as 720.
    return w ? w->height() : 720.0;
}

QRectF anchoredBox(const QString &anchors, const QString &left, const QString &top, const QString &width,
                   const QString &height, double extra)
{
    // The extra width reaches left and width alone; top and height are used as sent. A text that
    // is no number counts as 0.
    return QRectF(anchorLeft(anchors, numberOr(left, 0), extra), numberOr(top, 0),
                  anchorWidth(anchors, numberOr(width, 0), extra), numberOr(height, 0));
}

std::optional<QColor> ownColor(const QString &text) { return colorParse(text); }

bool isStandard(const ThemeModel &theme) { return theme.themeType() == ThemeType::standart; }

QString blueSubstitution(const ThemeModel &theme, const QString &text)
{
    // The text is compared as it was sent, so the same blue written "0:128:255" stays as it is.
    if (!isStandard(theme) && text == u"000:128:255")
        return QStringLiteral("107:147:245");
    return text;
}

QColor textColorByPainting(const ThemeModel &theme, const QString &fontColor, const QString &painting,
                           bool blueSubstitute)
{
    const QString own = blueSubstitute ? blueSubstitution(theme, fontColor) : fontColor;
    // The native check looks at the text as sent, while the colour returned is the one after
    // substitution.
    if (isStandard(theme) || nativeColor(fontColor))
        return ownColor(own).value_or(theme.textColor());
    if (painting == u"нет") {
        const QColor c = ownColor(own).value_or(theme.textColor());
        // Inversion comes after the substitution: with blueSubstitute, "000:128:255" first becomes
        // 107:147:245, and that is what gets inverted.
        if (theme.themeType() == ThemeType::dark)
            return invertColor(c);
        return c;
    }
    if (painting == u"темным")
        return theme.accentColor();
    return theme.textColor();
}

QColor backgroundByPainting(const ThemeModel &theme, const QString &painting)
{
    return colorBackgroundParse(theme, painting);
}

QFont elementFont(QFont base, const QString &fontStyle, double pixelSize)
{
    // The bound is applied as a double before rounding, since a huge value would not fit qRound's
    // int. 12.6 gives 13, 0.2 gives 1 and 5000 gives 1000.
    base.setPixelSize(std::isfinite(pixelSize)
                          ? qBound(1, qRound(qBound(1.0, pixelSize, double(kMaxFontPixels))), kMaxFontPixels)
                          : 1);
    // Each flag is set either way, so bold, italic or underline in the base font does not carry
    // over.
    base.setBold(fontWeightParse(fontStyle).has_value());
    base.setItalic(fontStyleParse(fontStyle).has_value());
    base.setUnderline(decorationParse(fontStyle));
    return base;
}

double textAdvance(const QFont &font, const QString &text)
{
    constexpr qsizetype kFonts = 8;
    constexpr qsizetype kTexts = 1024;
    // Fonts stand in order of last use, newest first, each with its own table of widths. Both
    // levels are bounded, so changing texts cannot grow the cache without end.
    static QList<std::pair<QFont, QHash<QString, double>>> cache;
    qsizetype i = 0;
    while (i < cache.size() && !(cache.at(i).first == font))
        ++i;
    if (i == cache.size()) {
        // The last entry is the font unused for longest.
        if (cache.size() >= kFonts)
            cache.removeLast();
        cache.prepend({font, {}});
    } else if (i > 0) {
        cache.move(i, 0);
    }
    // Either branch above, or a match at index 0, leaves the wanted font first.
    QHash<QString, double> &widths = cache.first().second;
    auto it = widths.constFind(text);
    if (it != widths.constEnd())
        return *it;
    // A full table is emptied whole, which needs no record of use per text; the other fonts keep
    // theirs.
    if (widths.size() >= kTexts)
        widths.clear();
    return *widths.insert(text, QFontMetricsF(font).horizontalAdvance(text));
}

void setStyleSheetIfNew(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    // Set before the early return: the palette may already hold the colour while the widget does
    // not yet paint its background.
    widget->setAutoFillBackground(true);
    if (widget->palette().color(QPalette::Window) == colour)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
}

static QString thinScrollBarSheet()
{
    return QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: rgba(128,128,128,140);"
                          " border-radius: 3px; min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                          " { background: none; }");
}

// The same for bars of either direction.
static QString thinScrollBarsSheet()
{
    return thinScrollBarSheet() +
           QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:horizontal { background: rgba(128,128,128,140);"
                          " border-radius: 3px; min-width: 24px; }"
                          "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                          "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal"
                          " { background: none; }");
}

void styleScrollBar(QScrollBar *bar) { setStyleSheetIfNew(bar, thinScrollBarSheet()); }

namespace {

// Draws and measures a scroll bar as the style sheet style does for one
// hidden bar that carries the thin bar's sheet; all else goes to the
// application's style.
class ThinScrollBarStyle final : public QProxyStyle {
public:
    // The base style is made anew from its name, because a QProxyStyle given a style pointer takes
    // ownership of it, and the application's style is not ours to own.
    ThinScrollBarStyle() : QProxyStyle(QApplication::style()->name())
    {
        // Carrying a sheet gives this bar the style sheet style, which the overrides reach through
        // m_model->style().
        m_model = new QScrollBar(Qt::Vertical);
        m_model->setAttribute(Qt::WA_DontShowOnScreen);
        m_model->setStyleSheet(thinScrollBarsSheet());
        // A bar that is not shown gets no polish on its own, so it is asked for here.
        m_model->ensurePolished();
        // Lives as long as the application: bars keep using it to the end.
        connect(qApp, &QObject::destroyed, this, [this] { m_model = nullptr; });
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override
    {
        // The hidden bar is passed in place of w because the sheet's rules are looked up on the
        // widget given; opt still describes the real bar's geometry, state and direction.
        if (cc == CC_ScrollBar && m_model)
            m_model->style()->drawComplexControl(cc, opt, p, m_model);
        else
            QProxyStyle::drawComplexControl(cc, opt, p, w);
    }
    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, const QPoint &pos,
                                     const QWidget *w) const override
    {
        // Redirected like the drawing, so that a press lands on the part that is drawn there.
        if (cc == CC_ScrollBar && m_model)
            return m_model->style()->hitTestComplexControl(cc, opt, pos, m_model);
        return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
    }
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *w) const override
    {
        if (cc == CC_ScrollBar && m_model)
            return m_model->style()->subControlRect(cc, opt, sc, m_model);
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
    // The sheet's sizes and hints depend on no state: each is asked of the
    // style sheet style once (a scroll view asks its bar's size many times).
    int pixelMetric(PixelMetric metric, const QStyleOption *opt, const QWidget *w) const override
    {
        if (!m_model || !qobject_cast<const QScrollBar *>(w))
            return QProxyStyle::pixelMetric(metric, opt, w);
        // The key is the metric alone, so the first bar's answer serves bars of both directions.
        // The sheet must therefore keep them alike, as with the 6px thickness of each.
        auto it = m_metrics.constFind(metric);
        if (it == m_metrics.constEnd())
            it = m_metrics.insert(metric, m_model->style()->pixelMetric(metric, opt, m_model));
        return *it;
    }
    QSize sizeFromContents(ContentsType ct, const QStyleOption *opt, const QSize &size, const QWidget *w) const override
    {
        if (ct != CT_ScrollBar || !m_model)
            return QProxyStyle::sizeFromContents(ct, opt, size, w);
        // One size is remembered, and another replaces it. The validity check makes the first call
        // compute, even for a size equal to the default QSize.
        if (size != m_contentsFor || !m_contents.isValid()) {
            m_contentsFor = size;
            m_contents = m_model->style()->sizeFromContents(ct, opt, size, m_model);
        }
        return m_contents;
    }
    int styleHint(StyleHint hint, const QStyleOption *opt, const QWidget *w, QStyleHintReturn *ret) const override
    {
        if (!m_model || !qobject_cast<const QScrollBar *>(w))
            return QProxyStyle::styleHint(hint, opt, w, ret);
        // A caller that passes ret wants it filled in, which a cached int cannot do.
        if (ret)
            return m_model->style()->styleHint(hint, opt, m_model, ret);
        auto it = m_hints.constFind(hint);
        if (it == m_hints.constEnd())
            it = m_hints.insert(hint, m_model->style()->styleHint(hint, opt, m_model, nullptr));
        return *it;
    }

private:
    // Null once the application is gone; each override checks it and then falls back to the base
    // style.
    QScrollBar *m_model;
    mutable QHash<int, int> m_metrics;
    mutable QHash<int, int> m_hints;
    mutable QSize m_contentsFor;
    mutable QSize m_contents;
};

} // namespace

void shareThinScrollBarStyle(QScrollBar *bar)
{
    // Made on first use and kept: the bars that use it may outlive any one page.
    static auto *style = new ThinScrollBarStyle;
    // setStyle() takes no ownership, so one object can serve many bars. The check spares a bar
    // that already has the style another polish.
    if (bar->style() != style)
        bar->setStyle(style);
}

} // namespace element_style
