#include "form_widgets/element_picture.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "data_parsers/form_parsers.h"
#include "data_parsers/logger.h"
#include "models/theme_model.h"

namespace element_picture {

namespace {
// Pictures repeat across a form (the same icon on every row): each text is
// decoded once. Images share their data, so a hit costs no copy.
constexpr int kCacheEntries = 64;
QHash<QString, QImage> &decoded()
{
    static QHash<QString, QImage> cache;
    return cache;
}
} // namespace

QImage decode(const QString &rcdata, const QString &elementName)
{
    if (rcdata.isEmpty())
        return {};
    auto &cache = decoded();
    const auto hit = cache.constFind(rcdata);
    if (hit != cache.constEnd())
        return *hit;
    QImage image = decodeOnce(rcdata, elementName);
    if (!image.isNull()) {
        if (cache.size() >= kCacheEntries)
            cache.clear();
        cache.insert(rcdata, image);
    }
    return image;
}

QImage decodeOnce(const QString &rcdata, const QString &elementName)
{
    if (rcdata.isEmpty())
        return {};
    QString text = rcdata;
    text.remove(u'\n');
    auto fail = [&elementName](const char *why) {
        logger().e(QStringLiteral("Рисунок %1: %2").arg(elementName, QLatin1StringView(why)));
        return QImage();
    };
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return fail("не Base64");
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return fail("не Base64");
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    QImage image = reader.read();
    if (image.isNull())
        return fail("не читается");
    return image;
}

QImage tint(const QImage &picture, const QString &paintingPic, const QString &tintColour, const ThemeModel &theme)
{
    if (picture.isNull() || paintingPic.isEmpty())
        return picture;
    QColor colour;
    if (paintingPic == u"подТему") {
        if (theme.themeType() == ThemeType::standart)
            return picture;
        colour = theme.primarySwatch().base;
    } else {
        // A colour word that is no colour tints black, as "" does.
        colour = colorParse(tintColour).value_or(QColor(Qt::black));
    }
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), colour);
    return out;
}

QImage notSupportedIcon(int size, const QColor &colour)
{
    size = qMax(8, size);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 24.0;
    QPen pen(colour, qMax(1.0, 2 * s));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // A picture frame with a mountain, crossed out.
    p.drawRoundedRect(QRectF(3 * s, 3 * s, 18 * s, 18 * s), 2 * s, 2 * s);
    QPainterPath mountain;
    mountain.moveTo(6 * s, 17 * s);
    mountain.lineTo(10 * s, 12 * s);
    mountain.lineTo(13 * s, 15 * s);
    mountain.lineTo(15 * s, 13 * s);
    mountain.lineTo(18 * s, 17 * s);
    p.drawPath(mountain);
    p.drawLine(QPointF(2 * s, 2 * s), QPointF(22 * s, 22 * s));
    return out;
}

} // namespace element_picture
