#define ZX_USE_UTF8
#include "platform/barcode_camera.h"

#include "data_parsers/logger.h"
#include "platform/camera_stream.h"
#include "platform/module_loader.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

std::unique_ptr<CameraStream> createCameraStream(QString *error)
{
    const auto create = reinterpret_cast<CreateCameraStreamFunction>(
        resolveModuleSymbol("lk_camera", kCreateCameraStreamSymbol, error));
    return create ? std::unique_ptr<CameraStream>(create()) : nullptr;
}

CameraFrameSource::CameraFrameSource(QObject *parent) : FrameSource(parent) {}

CameraFrameSource::~CameraFrameSource() { stop(); }

void CameraFrameSource::start()
{
    if (!m_stream) {
        QString why;
        m_stream = createCameraStream(&why);
        if (!m_stream) {
            logger().e(QStringLiteral("Camera module: ") + why);
            setProblem(QStringLiteral("Камера недоступна"));
            return;
        }
        m_stream->frame = [this](const QImage &picture) { emit frame(picture); };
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
    m_problem = problem;
    emit problemChanged();
}

void ImageFrameSource::push(const QImage &picture)
{
    if (m_running)
        emit frame(picture);
}

std::optional<DetectedBarcode> readBarcode(const QImage &picture, const QRect &window)
{
    if (picture.isNull())
        return std::nullopt;
    const QRect area = window.isEmpty() ? picture.rect() : window.intersected(picture.rect());
    if (area.isEmpty())
        return std::nullopt;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView whole(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                 int(grey.bytesPerLine()));
    const ZXing::ImageView view = whole.cropped(area.left(), area.top(), area.width(), area.height());
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    DetectedBarcode found;
    found.text = QString::fromStdString(result.text());
    for (const auto &p : result.position())
        found.corners << QPointF(p.x + area.left(), p.y + area.top());
    return found;
}

QImage qrCodeImage(const QString &text, int size)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    ZXing::BitMatrix bits;
    try {
        bits = writer.encode(text.toStdString(), size, size);
    } catch (const std::exception &) {
        return {};  // nothing to encode, or too much for one code
    }
    QImage out(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            row[x] = bits.get(x, y) ? 0 : 255;
    }
    return out;
}
