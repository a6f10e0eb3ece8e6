#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/camera_stream.h"

// Pictures of the barcode camera, one signal per frame, while started.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Why no picture comes ("" while all is well).
    virtual QString problem() const { return {}; }

signals:
    void frame(const CameraFrame &frame);
    void problemChanged();
};

// The system's default camera through QtMultimedia, in the camera module.
class CameraFrameSource final : public FrameSource {
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject *parent = nullptr);
    ~CameraFrameSource() override;
    void start() override;
    void stop() override;
    QString problem() const override { return m_problem; }

private:
    void setProblem(const QString &problem);

    std::unique_ptr<CameraStream> m_stream;
    QString m_problem;
};

// Frames a test (or the demo) hands over.
class ImageFrameSource final : public FrameSource {
    Q_OBJECT
public:
    using FrameSource::FrameSource;
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool running() const { return m_running; }
    // Emits the picture, or a frame still to convert, as the next frame while started.
    void push(const QImage &picture) { push(CameraFrame(picture)); }
    void push(const CameraFrame &frame);

private:
    bool m_running = false;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// One barcode found in a picture: its text and its corner points in the
// picture's own pixels.
struct DetectedBarcode {
    QString text;
    QList<QPointF> corners;
};

// Reads the first barcode inside window (the whole picture when empty).
std::optional<DetectedBarcode> readBarcode(const QImage &picture, const QRect &window = {});

// A QR code of the text, black on white, size by size pixels with a quiet zone.
QImage qrCodeImage(const QString &text, int size);
