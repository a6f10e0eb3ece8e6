// The camera module: the only code that includes QtMultimedia and ZXing.

#define ZX_USE_UTF8
#include "platform/camera_stream.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

namespace {

// Chains camera to capture session to video sink, built on the first successful start() and kept,
// so stop() only pauses the camera and a later start() resumes it. Pictures and errors leave
// through the inherited frame and failed callbacks, each checked before its call because it may be
// unset.
class QtCameraStream final : public CameraStream {
public:
    ~QtCameraStream() override { stop(); }

    bool start() override
    {
        // Reusing the chain also keeps one set of signal connections; connecting again would
        // deliver each frame twice.
        if (m_camera) {
            m_camera->start();
            return true;
        }
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        // Nothing has been created yet, so a later start() looks for a camera again.
        if (device.isNull())
            return false;
        m_camera = std::make_unique<QCamera>(device);
        m_sink = std::make_unique<QVideoSink>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        // The inner lambda holds its own copy of the video frame, so the picture can still be
        // converted after this handler returns.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame &f) {
            // Converted where it is read, off the UI thread.
            if (f.isValid() && frame)
                frame(CameraFrame(f.size(), [f] { return f.toImage(); }));
        });
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
                         [this](QCamera::Error, const QString &text) {
                             if (failed)
                                 failed(text);
                         });
        m_camera->start();
        // True means only that the start was requested; later camera errors arrive through failed.
        return true;
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }

private:
    // The session goes first.
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    // Declared last because members are destroyed in reverse order, and the session holds plain
    // pointers to the sink and camera.
    std::unique_ptr<QMediaCaptureSession> m_session;
};

} // namespace

// The caller owns the returned stream.
extern "C" Q_DECL_EXPORT CameraStream *lk_create_camera_stream() { return new QtCameraStream; }

extern "C" Q_DECL_EXPORT bool lk_read_barcode(const QImage &picture, const QRect &area, QString *text,
                                              QList<QPointF> *corners)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of grey, which must outlive it. The stride is passed because
    // QImage pads lines to 4 bytes: 410 grey pixels take 412 bytes.
    const ZXing::ImageView whole(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                 int(grey.bytesPerLine()));
    const ZXing::ImageView view = whole.cropped(area.left(), area.top(), area.width(), area.height());
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return false;
    *text = QString::fromStdString(result.text());
    // Positions are relative to the crop: with area at (100, 50), a corner at (12, 8) becomes
    // (112, 58). Corners are appended, so earlier entries in the list stay.
    for (const auto &p : result.position())
        corners->append(QPointF(p.x + area.left(), p.y + area.top()));
    return true;
}

// Looked up by its unmangled name and called only from C++ through a pointer
// of this same type, so a C++ return type is sound here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" Q_DECL_EXPORT QImage lk_qr_code_image(const QString &text, int size)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    ZXing::BitMatrix bits;
    try {
        bits = writer.encode(text.toStdString(), size, size);
    } catch (const std::exception &) {
        return {}; // nothing to encode, or too much for one code
    }
    // Sized from the matrix because the requested size is a minimum: 21 modules plus two margins
    // of 4 need 29 pixels, even if 20 were asked for.
    QImage out(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            row[x] = bits.get(x, y) ? 0 : 255;
    }
    return out;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
