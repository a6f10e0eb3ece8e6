#define ZX_USE_UTF8
#include "platform/barcode_camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

CameraFrameSource::CameraFrameSource(QObject *parent) : FrameSource(parent) {}

CameraFrameSource::~CameraFrameSource() { stop(); }

void CameraFrameSource::start()
{
    if (m_camera) {
        m_camera->start();
        return;
    }
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        m_problem = QStringLiteral("Камера не найдена");
        emit problemChanged();
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = new QCamera(device, this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        m_problem = text.isEmpty() ? QStringLiteral("Ошибка камеры") : text;
        emit problemChanged();
    });
    m_camera->start();
}

void CameraFrameSource::stop()
{
    if (m_camera)
        m_camera->stop();
}

void CameraFrameSource::onFrame(const QVideoFrame &frame)
{
    const QImage picture = frame.toImage();
    if (!picture.isNull())
        emit this->frame(picture);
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
