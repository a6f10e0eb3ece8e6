#include "data_parsers/form_parsers.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

QString urlHttp(const QString &host)
{
    return (host.contains(u':') ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
}

namespace {
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiHexDigit(QChar c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// What the URL parser reads as a part of an IPv4 address: decimal (octal with
// a leading zero) or "0x" and hex digits.
bool looksNumeric(QStringView label)
{
    if (label.size() >= 2 && label[0] == u'0' && (label[1] == u'x' || label[1] == u'X'))
        return std::all_of(label.begin() + 2, label.end(), isAsciiHexDigit);
    return !label.isEmpty() && std::all_of(label.begin(), label.end(), isAsciiDigit);
}

// Four decimal parts 0-255 without leading zeros: the one form that reaches
// the address it shows ("063" is octal, "127.1" and "2130706433" are short forms).
bool isPlainIpv4(QStringView host)
{
    const auto parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isAsciiDigit) ||
            (part.size() > 1 && part[0] == u'0') || part.toInt() > 255)
            return false;
    }
    return true;
}

// A name's label in characters that stay what they show: ASCII letters,
// digits and "-", and letters of other scripts that no compatibility mapping
// turns into other characters (full-width "ｌ", the ligature "ﬁ", "ǅ"); digits
// only in ASCII.
bool isNameLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    bool ascii = true;
    for (const QChar c : label) {
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == u'-')
            continue;
        if (c.unicode() < 0x80 || !c.isLetter())
            return false;
        ascii = false;
    }
    if (ascii)
        return true;
    const QString lower = label.toString().toLower();
    return lower.normalized(QString::NormalizationForm_KC) == lower;
}

// The name as the URL carries it reads back as typed (case aside); one
// typed in ASCII ("xn--" labels included) is carried as it is, so a label
// that is not the canonical ACE form of its letters is refused.
bool nameRoundTrips(const QString &name)
{
    const QUrl url(QStringLiteral("https://") + name, QUrl::StrictMode);
    const QString carried = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || carried.isEmpty())
        return false;
    const QString lower = name.toLower();
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? carried == lower : QUrl::fromAce(carried.toLatin1(), QUrl::IgnoreIDNWhitelist) == lower;
}
} // namespace

bool isServerHost(const QString &text)
{
    QStringView host(text);
    QStringView port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        const QStringView rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        port = rest.isEmpty() ? QStringView() : rest.mid(1);
        if (!rest.isEmpty() && port.isEmpty())
            return false;
        QHostAddress address;
        if (!address.setAddress(host.mid(1, close - 1).toString()) ||
            address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
            if (port.isEmpty())
                return false;
        }
        if (host.isEmpty() || host.size() > 253 || host.endsWith(u'.'))
            return false;
        // A last label that reads as a number makes the whole an IPv4 address.
        if (looksNumeric(host.mid(host.lastIndexOf(u'.') + 1))) {
            if (!isPlainIpv4(host))
                return false;
        } else {
            for (const QStringView label : host.split(u'.'))
                if (!isNameLabel(label))
                    return false;
            if (!nameRoundTrips(host.toString()))
                return false;
        }
    }
    if (!port.isNull()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isAsciiDigit))
            return false;
        const int number = port.toInt();
        if (number < 1 || number > 65535)
            return false;
    }
    const QUrl url(urlHttp(text), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

namespace {
struct NamedColor {
    const char16_t *name;
    quint32 argb;
};
constexpr std::array<NamedColor, 18> kColors{{
    {u"Черный", 0xFF000000},
    {u"Бордовый", 0xFF800000},
    {u"Зеленый", 0xFF00D678},
    {u"Коричневый", 0xFF804030},
    {u"Темно-синий", 0xFF00008B},
    {u"Пурпурный", 0xFFFF00FF},
    {u"Тёмно-зеленый", 0xFF006400},
    {u"Серый", 0xFF808080},
    {u"Светло-серый", 0xFFD7D7D7},
    {u"Красный", 0xFFFF0000},
    {u"Светло-зеленый", 0xFF90EE90},
    {u"Желтый", 0xFFFFFF00},
    {u"Голубой", 0xFF80A6FF},
    {u"Фиолетовый", 0xFF8B00FF},
    {u"Светло-голубой", 0xFF87CEFA},
    {u"Белый", 0xFFFFFFFF},
    {u"Подсказка", 0xFFF5F5DC},
    {u"", 0xFF000000},
}};

// A non-empty run of decimal digits, leading zeros allowed.
std::optional<quint64> decimal(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (v > (std::numeric_limits<quint64>::max() - 9) / 10)
            return std::nullopt;
        v = v * 10 + quint64(c.unicode() - u'0');
    }
    return v;
}

bool hasBoth(const QString &anchors)
{
    return anchors.contains(QStringLiteral("право")) && anchors.contains(QStringLiteral("лево"));
}
} // namespace

std::optional<quint64> colorParseValue(const QString &text)
{
    for (const auto &c : kColors) {
        if (text == QStringView(c.name))
            return c.argb;
    }
    const qsizetype first = text.indexOf(u':');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(u':', first + 1);
    if (second < 0)
        return std::nullopt;
    const QStringView view(text);
    const auto r = decimal(view.first(first));
    const auto g = decimal(view.sliced(first + 1, second - first - 1));
    const auto b = decimal(view.sliced(second + 1));
    if (!r || !g || !b)
        return std::nullopt;
    auto hex = [](quint64 v) {
        QString h = QString::number(v, 16);
        return h.size() == 1 ? u'0' + h : h;
    };
    const QString digits = QStringLiteral("ff") + hex(*r) + hex(*g) + hex(*b);
    // The whole number must still fit a signed 64-bit integer.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return quint64(value);
}

std::optional<QColor> colorParse(const QString &text)
{
    const auto v = colorParseValue(text);
    if (!v)
        return std::nullopt;
    return QColor::fromRgba(QRgb(*v & 0xFFFFFFFFu));
}

bool nativeColor(const QString &text)
{
    static const std::array<QStringView, 11> words{u"Красным",     u"Красный",     u"255:000:000", u"красным",
                                                   u"Зеленый",     u"000:255:000", u"зеленый",     u"000:128:000",
                                                   u"000:128:255", u"Синим",       u"Голубой"};
    for (QStringView w : words) {
        if (text == w)
            return true;
    }
    return false;
}

QColor invertColor(const QColor &color)
{
    const QRgb argb = color.rgba();
    if (argb == 0xFF0000FFu)
        return QColor::fromRgba(0xFF87CEFAu);
    return QColor::fromRgba(qRgba(255 - qRed(argb), 255 - qGreen(argb), 255 - qBlue(argb), qAlpha(argb)));
}

QColor colorBackgroundParse(const QColor &fillColor, const QColor &backgroundColor, const QString &painting)
{
    return painting == u"светлым" ? fillColor : backgroundColor;
}

namespace {
struct FontStyleWords {
    bool bold, italic, underline;
};
FontStyleWords fontStyleWords(const QString &s)
{
    if (s == u"жирный")
        return {true, false, false};
    if (s == u"курсив")
        return {false, true, false};
    if (s == u"подчеркнутый")
        return {false, false, true};
    if (s == u"жирный,курсив")
        return {true, true, false};
    if (s == u"жирный,подчеркнутый")
        return {true, false, true};
    if (s == u"курсив,подчеркнутый")
        return {false, true, true};
    if (s == u"жирный,курсив,подчеркнутый")
        return {true, true, true};
    return {false, false, false};
}
} // namespace

std::optional<QFont::Weight> fontWeightParse(const QString &fontStyle)
{
    if (fontStyleWords(fontStyle).bold)
        return QFont::Bold;
    return std::nullopt;
}

std::optional<QFont::Style> fontStyleParse(const QString &fontStyle)
{
    if (fontStyleWords(fontStyle).italic)
        return QFont::StyleItalic;
    return std::nullopt;
}

bool decorationParse(const QString &fontStyle) { return fontStyleWords(fontStyle).underline; }

double anchorLeft(const QString &anchors, double left, double extra)
{
    return anchors.contains(QStringLiteral("лево")) ? left : left + extra;
}

double anchorWidth(const QString &anchors, double width, double extra)
{
    return hasBoth(anchors) ? width + extra : width;
}

double anchorWidthParents(const QString &anchors, const QString &containerAnchors, double width, double extra)
{
    return hasBoth(anchors) && hasBoth(containerAnchors) ? width + extra : width;
}

std::optional<CornerRadii> panelParserRadius(const QString &frameEdges, const QString &radius)
{
    const bool tl = frameEdges.contains(QStringLiteral("ВерхЛево"));
    const bool tr = frameEdges.contains(QStringLiteral("ВерхПраво"));
    const bool bl = frameEdges.contains(QStringLiteral("НизЛево"));
    const bool br = frameEdges.contains(QStringLiteral("НизПраво"));
    CornerRadii radii;
    if (!(tl || tr || bl || br))
        return radii;
    bool ok = false;
    const double r = radius.toDouble(&ok);
    if (!ok || !std::isfinite(r))
        return std::nullopt;
    radii.topLeft = tl ? r : 0;
    radii.topRight = tr ? r : 0;
    radii.bottomLeft = bl ? r : 0;
    radii.bottomRight = br ? r : 0;
    return radii;
}

bool brushStyleParse(const QString &text)
{
    return text.contains(QStringLiteral("сплошной")) || text.contains(QStringLiteral("сплошная"));
}

ShapeType shapeTypeParse(const QString &text)
{
    if (text == u"прямоугольник")
        return ShapeType::rectangle;
    if (text == u"квадрат")
        return ShapeType::square;
    if (text == u"скругленный_прямоугольник")
        return ShapeType::roundRectangle;
    if (text == u"скругленный_квадрат")
        return ShapeType::roundSquare;
    if (text == u"эллипс")
        return ShapeType::ellipse;
    if (text == u"круг")
        return ShapeType::circle;
    return ShapeType::rectangle;
}
