/*
 * Looks up functions by name in the lk_camera module and uses them for camera pictures, barcode
 * reading and QR codes. The camera source creates its stream on start, keeps it across stops and
 * relays its pictures and errors as signals. Reading and drawing codes repeat the lookup on each
 * call and give an empty result when it fails.
 */
#include "platform/barcode_camera.h"

#include <atomic>

#include "data_parsers/logger.h"
#include "platform/module_loader.h"

Result<std::unique_ptr<CameraStream>> createCameraStream()
{
    const Result<void *> symbol = resolveModuleSymbol("lk_camera", kCreateCameraStreamSymbol);
    if (!symbol)
        return symbol.failureOf();
    const auto create = reinterpret_cast<CreateCameraStreamFunction>(symbol.value());
    return std::unique_ptr<CameraStream>(create());
}

namespace {

// A function of the camera module; a module that cannot be loaded is logged once.
void *barcodeSymbol(const char *symbol)
{
    const Result<void *> address = resolveModuleSymbol("lk_camera", symbol);
    // Barcodes are read on a worker as well.
    static std::atomic<bool> logged = false;
    // The flag is set only on a failure and is shared by both barcode symbols, so one log line
    // covers them; the atomic exchange lets just one thread write it.
    if (!address && !logged.exchange(true))
        logger().e(QStringLiteral("Camera module: ") + address.error());
    return address.valueOr(nullptr);
}

} // namespace

CameraFrameSource::CameraFrameSource(QObject *parent) : FrameSource(parent) {}

CameraFrameSource::~CameraFrameSource() { stop(); }

void CameraFrameSource::start()
{
    // A failed creation leaves m_stream null, so the next start tries again.
    if (!m_stream) {
        Result<std::unique_ptr<CameraStream>> stream = createCameraStream();
        if (stream)
            m_stream = std::move(stream).value();
        if (!m_stream) {
            logger().e(QStringLiteral("Camera module: ") + stream.error());
            setProblem(QStringLiteral("Камера недоступна"));
            return;
        }
        // Both callbacks are set before the stream starts, so an error raised during its start is
        // reported too.
        m_stream->frame = [this](const CameraFrame &picture) { emit frame(picture); };
        m_stream->failed = [this](const QString &text) {
            setProblem(text.isEmpty() ? QStringLiteral("Ошибка камеры") : text);
        };
    }
    if (!m_stream->start())
        setProblem(QStringLiteral("Камера не найдена"));
}

void CameraFrameSource::stop()
{
    if (m_stream)
        m_stream->stop();
}

void CameraFrameSource::setProblem(const QString &problem)
{
    // Stored before the signal, so a directly connected slot reads the new text.
    m_problem = problem;
    emit problemChanged();
}

void ImageFrameSource::push(const CameraFrame &picture)
{
    // Pictures pushed while stopped are dropped, not queued.
    if (m_running)
        emit frame(picture);
}

std::optional<DetectedBarcode> readBarcode(const QImage &picture, const QRect &window)
{
    if (picture.isNull())
        return std::nullopt;
    // An empty window means the whole picture, but one lying wholly outside it finds nothing.
    const QRect area = window.isEmpty() ? picture.rect() : window.intersected(picture.rect());
    if (area.isEmpty())
        return std::nullopt;
    const auto read = reinterpret_cast<ReadBarcodeFunction>(barcodeSymbol(kReadBarcodeSymbol));
    if (!read)
        return std::nullopt;
    // Only the window is converted and searched, not the whole frame.
    const QImage part = area == picture.rect() ? picture : picture.copy(area);
    DetectedBarcode found;
    if (!read(part, part.rect(), &found.text, &found.corners))
        return std::nullopt;
    // Corners come back relative to the cropped part: with the area at (100, 50), a corner at (12,
    // 8) becomes (112, 58).
    for (QPointF &corner : found.corners)
        corner += area.topLeft();
    return found;
}

QImage qrCodeImage(const QString &text, int size)
{
    const auto write = reinterpret_cast<QrCodeImageFunction>(barcodeSymbol(kQrCodeImageSymbol));
    return write ? write(text, size) : QImage();
}
