// The camera module: the only code that includes QtMultimedia.

#include "platform/camera_stream.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class QtCameraStream final : public CameraStream {
public:
    ~QtCameraStream() override { stop(); }

    bool start() override
    {
        if (m_camera) {
            m_camera->start();
            return true;
        }
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        m_camera = std::make_unique<QCamera>(device);
        m_sink = std::make_unique<QVideoSink>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame &f) {
            const QImage picture = f.toImage();
            if (!picture.isNull() && frame)
                frame(picture);
        });
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
                         [this](QCamera::Error, const QString &text) {
                             if (failed)
                                 failed(text);
                         });
        m_camera->start();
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
    std::unique_ptr<QMediaCaptureSession> m_session;
};

} // namespace

extern "C" Q_DECL_EXPORT CameraStream *lk_create_camera_stream() { return new QtCameraStream; }
