#pragma once

#include <QByteArray>
#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class QThreadPool;
class ThemeModel;

// The Base64 pictures of images and buttons.
namespace element_picture {

// Pictures larger than this many megabytes decoded are refused.
constexpr int kAllocationLimitMb = 64;
// A side longer than this is beyond any box a picture is shown in: such a
// picture is refused from its header, before it is decoded.
constexpr int kMaxSide = 16384;
// Decoded pictures kept for reuse (the same icon on every row), in bytes.
constexpr qsizetype kCacheBytes = qsizetype{32} * 1024 * 1024;
// Pictures of at most this many pixels in a text of at most kInlineChars are
// decoded at once on the UI thread (well under a millisecond); any other on
// a worker.
constexpr qint64 kInlinePixels = qint64{256} * 256;
constexpr qsizetype kInlineChars = qsizetype{64} * 1024;

// Where a picture is drawn, in device pixels: it is decoded scaled down into
// the box (keeping its proportions or not), never enlarged. An empty box
// keeps the picture's own size.
struct Fit {
    QSize box;
    Qt::AspectRatioMode mode = Qt::KeepAspectRatio;
    bool operator==(const Fit &) const = default;
};

struct Decoded {
    QImage image;  // null: a bad picture
    QSize natural; // the picture's own size
};

// A worker's answer: the picture and the digest of its text.
struct Loaded {
    Decoded decoded;
    QByteArray digest;
};

// Decodes "RCDATA": every "\n" removed, then strict Base64 (any other
// character is a bad picture), then an image format whose header gives a
// size within kMaxSide, decoded under the allocation limit at the size the
// fit gives. A null image, with a log line naming the element, when any step
// fails.
Decoded decodeOnce(const QString &rcdata, const QString &elementName, Fit fit = {});
// The picture in bytes, as decodeOnce reads it (a viewer's larger limit).
Decoded decodePicture(const QByteArray &bytes, const QString &elementName, Fit fit = {},
                      int allocationLimitMb = kAllocationLimitMb);

// The size a picture of `natural` pixels is decoded at for the fit.
QSize fittedSize(QSize natural, Fit fit);

// "PaintingPic": "" the picture as it is; "подТему" the primary colour
// outside the standard theme (as it is in it); any other text the colour of
// tintColour (colorParse, "" black). None: no tint.
std::optional<QColor> tintColour(const QString &paintingPic, const QString &tintColour, const ThemeModel &theme);
// Source-atop: the colour replaces the picture's wherever it is not transparent.
QImage tinted(const QImage &picture, const QColor &colour);

// The outlined image-not-supported icon, size × size, in the colour.
QImage notSupportedIcon(int size, const QColor &colour);

// The workers that decode pictures (tests wait for them).
QThreadPool *workers();
// Bytes the cache of decoded pictures holds now (at most kCacheBytes).
qsizetype cachedBytes();
void clearCache();

// One widget's picture. load() asks for it at a fit and tint; a picture that
// is cached or small is ready at once, any other is decoded on a worker and
// loaded() follows on the UI thread. A newer request drops the older one's
// result, and a loader that is gone takes none. Until the first result the
// loader has no picture; later ones keep the last picture while they run.
class PictureLoader final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString rcdata;
        QString elementName;
        Fit fit;
        std::optional<QColor> tint;
    };

    explicit PictureLoader(QObject *parent = nullptr);
    ~PictureLoader() override;

    // True when the result is ready now (also when it already was).
    bool load(const Request &request);
    bool isLoading() const { return m_watcher != nullptr; }
    // The last result: the picture as it is drawn (null for a bad picture or
    // before the first result) and the picture's own size.
    const Decoded &result() const { return m_result; }
    bool hasResult() const { return m_hasResult; }

signals:
    void loaded();

private:
    void finished();
    void setResult(const Request &request, Decoded decoded, const QByteArray &digest);
    QByteArray knownDigest(const QString &rcdata) const;

    Request m_done;    // what m_result answers
    Request m_pending; // what the running decode answers
    Decoded m_result;
    bool m_hasResult = false;
    QByteArray m_digest; // of m_done.rcdata, once known
    QFutureWatcher<Loaded> *m_watcher = nullptr;
};

} // namespace element_picture
