#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// The pictures of the system's default camera. It comes from the camera
// module, which is loaded on first use, so QtMultimedia is not loaded while
// the program starts.
class CameraStream {
public:
    virtual ~CameraStream() = default;
    // Starts the camera; false when the system has none.
    virtual bool start() = 0;
    virtual void stop() = 0;

    std::function<void(const QImage &)> frame;
    // The camera's own error text, "" when it gave none.
    std::function<void(const QString &)> failed;
};

// The module's one entry point.
using CreateCameraStreamFunction = CameraStream *(*)();
inline constexpr char kCreateCameraStreamSymbol[] = "lk_create_camera_stream";

// A new stream; loads the module on the first call. Null, with `error` set,
// when the module cannot be loaded.
std::unique_ptr<CameraStream> createCameraStream(QString *error);
