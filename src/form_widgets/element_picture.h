#pragma once

#include <QImage>
#include <QString>

class ThemeModel;

// The Base64 pictures of images and buttons.
namespace element_picture {

// Pictures larger than this many megabytes decoded are refused.
constexpr int kAllocationLimitMb = 64;

// Decodes "RCDATA": every "\n" removed, then strict Base64 (any other
// character is a bad picture), then an image format under the allocation
// limit. A null image, with a log line naming the element, when any step fails.
// Repeated texts are decoded once (a bad picture logs each time).
QImage decode(const QString &rcdata, const QString &elementName);
// decode() without the cache.
QImage decodeOnce(const QString &rcdata, const QString &elementName);

// "PaintingPic": "" the picture as it is; "подТему" the primary colour
// outside the standard theme (as it is in it); any other text the colour of
// tintColour (colorParse, "" black). Source-atop: the tint replaces the
// colour wherever the picture is not transparent.
QImage tint(const QImage &picture, const QString &paintingPic, const QString &tintColour, const ThemeModel &theme);

// The outlined image-not-supported icon, size × size, in the colour.
QImage notSupportedIcon(int size, const QColor &colour);

} // namespace element_picture
