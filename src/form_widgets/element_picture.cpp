/*
 * Turns Base64 picture text into images, shrunk to a box and tinted on request, and keeps them in
 * a shared cache. PictureLoader::load() answers at once from its last result, from the cache or by
 * decoding a small picture itself; other requests go to a pool of two threads and come back
 * through finished(), which emits loaded(). Both ways go through produce(), which looks in the
 * cache, decodes, tints and stores. The cache is keyed by the SHA-1 of the text with fit and tint,
 * and its mutex is needed because the UI thread and the workers use it together. A picture that
 * cannot be decoded is logged and becomes a null image.
 */
#include "form_widgets/element_picture.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "data_parsers/form_parsers.h"
#include "data_parsers/logger.h"
#include "models/theme_model.h"

namespace element_picture {

namespace {

// Returns the null image so that a caller can log and give up in one expression.
QImage fail(const QString &elementName, const char *why)
{
    logger().e(QStringLiteral("Рисунок %1: %2").arg(elementName, QString::fromUtf8(why)));
    return QImage();
}

// "RCDATA" as bytes: "\n" removed, strict Base64 of ASCII.
std::optional<QByteArray> pictureBytes(const QString &rcdata, const QString &elementName)
{
    // Only "\n" is taken out: a "\r" or a blank stays in the text and makes the strict decoding
    // fail.
    QString text = rcdata;
    text.remove(u'\n');
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() > 0x7F) {
            fail(elementName, "не Base64");
            return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(elementName, "не Base64");
        return std::nullopt;
    }
    return std::move(*decoded);
}

// The size the header tells; invalid when it tells none.
QSize headerSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

} // namespace

// Returns the image at its fitted size along with the natural size before fitting: 4000x3000 in a
// 400x400 box with the ratio kept gives a 400x300 image and a natural size of 4000x3000.
Decoded decodePicture(const QByteArray &bytes, const QString &elementName, Fit fit, int allocationLimitMb)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is static in QImageReader and so holds for the whole process, not just for this
    // reader. A picture needing more megabytes fails in read().
    reader.setAllocationLimit(allocationLimitMb);
    auto tooLarge = [](QSize s) { return s.width() > kMaxSide || s.height() > kMaxSide; };
    QSize natural = reader.size();
    if (natural.isValid()) {
        if (tooLarge(natural))
            return {fail(elementName, "больше 16384 точек по стороне"), natural};
        // The scaled size must be set before read(), so that the reader delivers the small image
        // itself.
        const QSize target = fittedSize(natural, fit);
        if (target != natural)
            reader.setScaledSize(target);
    } else if (!reader.canRead()) {
        return {fail(elementName, "не читается"), QSize()};
    }
    QImage image = reader.read();
    if (image.isNull())
        return {fail(elementName, "не читается"), natural};
    if (!natural.isValid()) {
        // A format whose header tells no size: checked once read.
        natural = image.size();
        if (tooLarge(natural))
            return {fail(elementName, "больше 16384 точек по стороне"), natural};
        // The target already respects the fit's mode, so scaling to it exactly distorts nothing
        // further.
        const QSize target = fittedSize(natural, fit);
        if (target != natural)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {image, natural};
}

namespace {

// Hashes the UTF-16 data in place, two bytes for each code unit. The text is hashed, not the
// decoded picture, so the same picture with other line breaks gets another key.
QByteArray digestOf(const QString &text)
{
    const QByteArrayView raw(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    return QCryptographicHash::hash(raw, QCryptographicHash::Sha1);
}

// Decoded pictures by text, fit and tint, within the byte budget; shared by
// the UI thread and the workers.
struct Cache {
    QMutex mutex;
    QCache<QByteArray, Decoded> entries{kCacheBytes};
};

Cache &cache()
{
    static Cache c;
    return c;
}

// A 400x300 box with the ratio kept and an opaque red tint adds "400x300/1/ffff0000" to the
// digest. Without a tint the last part is absent, so plain and tinted pictures cannot clash.
QByteArray cacheKey(const QByteArray &digest, Fit fit, std::optional<QColor> tint)
{
    QByteArray key = digest;
    key += QByteArray::number(fit.box.width()) + 'x' + QByteArray::number(fit.box.height()) + '/' +
           QByteArray::number(int(fit.mode));
    if (tint)
        key += '/' + QByteArray::number(tint->rgba(), 16);
    return key;
}

std::optional<Decoded> cached(const QByteArray &key)
{
    Cache &c = cache();
    // Reading needs the lock too, since QCache::object() reorders the entries. The hit is copied
    // out under the lock because another thread may evict it afterwards; the copy shares its
    // pixels.
    QMutexLocker lock(&c.mutex);
    if (const Decoded *hit = c.entries.object(key))
        return *hit;
    return std::nullopt;
}

void remember(const QByteArray &key, const Decoded &decoded)
{
    // Failures are not cached, so another loader asking for the same text decodes it again.
    if (decoded.image.isNull())
        return;
    Cache &c = cache();
    // The cost is the image's size in bytes, at least 1, and QCache takes ownership of the new
    // entry, dropping the least recently used ones to stay within the budget.
    QMutexLocker lock(&c.mutex);
    // Larger than the whole budget: not kept (QCache drops it).
    c.entries.insert(key, new Decoded(decoded), qMax<qsizetype>(1, decoded.image.sizeInBytes()));
}

// The tinted picture from the cached plain one, when that is there.
std::optional<Decoded> fromCache(const QByteArray &digest, Fit fit, std::optional<QColor> tint)
{
    // With just the colour changed, the plain picture is tinted again without decoding. cached()
    // and remember() each lock the mutex, which is not recursive, so it must not be held here.
    if (auto hit = cached(cacheKey(digest, fit, tint)))
        return hit;
    if (!tint)
        return std::nullopt;
    auto plain = cached(cacheKey(digest, fit, std::nullopt));
    if (!plain)
        return std::nullopt;
    Decoded out{tinted(plain->image, *tint), plain->natural};
    remember(cacheKey(digest, fit, tint), out);
    return out;
}

// Decodes (or takes from the cache) and tints; bytes when already decoded from Base64.
Decoded produce(const PictureLoader::Request &r, const QByteArray &digest, std::optional<QByteArray> bytes)
{
    // Looked up again because another worker may have finished the same picture while this request
    // waited in the pool.
    if (auto hit = fromCache(digest, r.fit, r.tint))
        return *hit;
    if (!bytes)
        bytes = pictureBytes(r.rcdata, r.elementName);
    if (!bytes)
        return {};
    Decoded plain = decodePicture(*bytes, r.elementName, r.fit);
    // Frees the encoded bytes before a tinted copy takes more memory.
    bytes.reset();
    remember(cacheKey(digest, r.fit, std::nullopt), plain);
    if (!r.tint || plain.image.isNull())
        return plain;
    Decoded out{tinted(plain.image, *r.tint), plain.natural};
    remember(cacheKey(digest, r.fit, r.tint), out);
    return out;
}

// A decoder yields the CPU to the UI thread: at nice 10 it gets about a tenth
// of a core the UI thread wants (Qt's thread priorities do nothing under
// Linux's default policy but IdlePriority, which a busy machine starves).
void lowerThisThread()
{
    static thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // Linux keeps the nice value per thread, so passing the thread id slows this thread alone. It
    // must not be called from the UI thread.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
}

bool sameText(const QString &a, const QString &b)
{
    // Copies of a QString share their data, so the pointer test spares comparing long texts
    // character by character.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace

Decoded decodeOnce(const QString &rcdata, const QString &elementName, Fit fit)
{
    if (rcdata.isEmpty())
        return {};
    const auto bytes = pictureBytes(rcdata, elementName);
    if (!bytes)
        return {};
    return decodePicture(*bytes, elementName, fit);
}

// Only shrinks. With the ratio ignored each side is cut by itself: 4000x300 in a 400x400 box gives
// 400x300. With it kept, 5000x2 in 100x100 would give a height of 0, which is raised to 1.
QSize fittedSize(QSize natural, Fit fit)
{
    if (fit.box.isEmpty() || natural.isEmpty())
        return natural;
    if (natural.width() <= fit.box.width() && natural.height() <= fit.box.height())
        return natural;
    const QSize scaled = fit.mode == Qt::IgnoreAspectRatio ? natural.boundedTo(fit.box)
                                                           : natural.scaled(fit.box, Qt::KeepAspectRatio);
    return scaled.expandedTo(QSize(1, 1));
}

// No word in paintingPic means no tint. "подТему" takes the theme's primary colour, except in the
// standard theme, which leaves the picture as it is; any other word uses the given colour.
std::optional<QColor> tintColour(const QString &paintingPic, const QString &tintColour, const ThemeModel &theme)
{
    if (paintingPic.isEmpty())
        return std::nullopt;
    if (paintingPic == u"подТему") {
        if (theme.themeType() == ThemeType::standart)
            return std::nullopt;
        return theme.primarySwatch().base;
    }
    // A colour word that is no colour tints black, as "" does.
    return colorParse(tintColour).value_or(QColor(Qt::black));
}

QImage tinted(const QImage &picture, const QColor &colour)
{
    if (picture.isNull())
        return picture;
    // SourceAtop keeps the alpha of the picture, so transparent parts stay transparent, while a
    // picture without transparency becomes a plain rectangle under an opaque colour. Painting
    // detaches the copy, so the cached source is not changed.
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
    // The shape is laid out on a 24-unit grid: at size 48 the scale is 2, the pen 4 wide and the
    // frame runs from 6 to 42.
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

QThreadPool *workers()
{
    // Two at a time: each may hold a large picture while it decodes.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

qsizetype cachedBytes()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return c.entries.totalCost();
}

// Images already handed out, and the results held by loaders, stay valid because they share their
// own pixel data.
void clearCache()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.clear();
}

// ---------------------------------------------------------------- loader

PictureLoader::PictureLoader(QObject *parent) : QObject(parent) {}

PictureLoader::~PictureLoader() = default;

// Spares hashing a long text again when just the fit or tint has changed. An empty result means
// the digest is not known.
QByteArray PictureLoader::knownDigest(const QString &rcdata) const
{
    return !m_digest.isEmpty() && sameText(rcdata, m_done.rcdata) ? m_digest : QByteArray();
}

// True means the result is ready now and loaded() is not emitted; false means it will come with
// loaded(). A failed picture counts as a result, so asking again for the same one does not decode
// it again.
bool PictureLoader::load(const Request &request)
{
    auto same = [](const Request &a, const Request &b) {
        return a.fit == b.fit && a.tint == b.tint && sameText(a.rcdata, b.rcdata);
    };
    if (m_watcher && same(request, m_pending))
        return false;
    if (!m_watcher && m_hasResult && same(request, m_done))
        return true;
    // A newer request: the running decode's result is dropped.
    delete m_watcher;
    // The worker behind the deleted watcher still runs to its end and may fill the cache.
    m_watcher = nullptr;
    if (request.rcdata.isEmpty()) {
        setResult(request, Decoded{}, QByteArray());
        return true;
    }

    QByteArray digest = knownDigest(request.rcdata);
    if (!digest.isEmpty()) {
        if (auto hit = fromCache(digest, request.fit, request.tint)) {
            setResult(request, *hit, digest);
            return true;
        }
    }
    std::optional<QByteArray> bytes;
    if (request.rcdata.size() <= kInlineChars) {
        // A small text: its header tells at once whether decoding is cheap.
        if (digest.isEmpty())
            digest = digestOf(request.rcdata);
        if (auto hit = fromCache(digest, request.fit, request.tint)) {
            setResult(request, *hit, digest);
            return true;
        }
        // Kept for the worker if the picture proves too big to decode here, so the Base64 is not
        // decoded twice.
        bytes = pictureBytes(request.rcdata, request.elementName);
        if (!bytes) {
            setResult(request, Decoded{}, digest);
            return true;
        }
        const QSize header = headerSize(*bytes);
        // Widened before multiplying: 65536 by 65536 would overflow an int.
        if (!header.isValid() || qint64(header.width()) * header.height() <= kInlinePixels) {
            setResult(request, produce(request, digest, std::move(bytes)), digest);
            return true;
        }
    }
    m_pending = request;
    m_watcher = new QFutureWatcher<Loaded>(this);
    // Connected before setFuture(), so that a quick decode cannot finish unheard. The worker's
    // lambda holds copies and never touches the loader, which may be deleted meanwhile.
    connect(m_watcher, &QFutureWatcherBase::finished, this, &PictureLoader::finished);
    m_watcher->setFuture(QtConcurrent::run(workers(), [request, digest, bytes = std::move(bytes)]() mutable {
        lowerThisThread();
        const QByteArray key = digest.isEmpty() ? digestOf(request.rcdata) : digest;
        return Loaded{produce(request, key, std::move(bytes)), key};
    }));
    return false;
}

void PictureLoader::finished()
{
    QFutureWatcher<Loaded> *watcher = m_watcher;
    if (!watcher || sender() != watcher)
        return;
    // Cleared, and the result set, before the signal: a slot may call load() again and must find
    // no decode running. The watcher is still emitting, hence deleteLater().
    m_watcher = nullptr;
    const Loaded loaded = watcher->result();
    watcher->deleteLater();
    setResult(m_pending, loaded.decoded, loaded.digest);
    m_pending = Request();
    // The local variable hides the signal of the same name, so this-> is required.
    emit this->loaded();
}

void PictureLoader::setResult(const Request &request, Decoded decoded, const QByteArray &digest)
{
    // Request and digest must change together, as knownDigest() trusts m_digest for the text in
    // m_done.
    m_done = request;
    m_result = std::move(decoded);
    m_digest = digest;
    m_hasResult = true;
}

} // namespace element_picture
