#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "data_parsers/result.h"

// One picture of a camera: its size at once, its pixels when converted. A
// camera's own frame is converted on demand, on any thread (the costly part);
// a frame made of a picture is converted already.
class CameraFrame {
public:
    CameraFrame() = default;
    explicit CameraFrame(QImage picture) : m_picture(std::move(picture)), m_size(m_picture.size()) {}
    CameraFrame(QSize size, std::function<QImage()> convert)
        : m_size(size), m_convert(std::make_shared<const std::function<QImage()>>(std::move(convert)))
    {}

    QSize size() const { return m_size; }
    bool isConverted() const { return !m_convert; }
    QImage toImage() const { return m_convert ? (*m_convert)() : m_picture; }

private:
    QImage m_picture;
    QSize m_size;
    std::shared_ptr<const std::function<QImage()>> m_convert;
};

// The pictures of the system's default camera. It comes from the camera
// module, which is loaded on first use, so neither QtMultimedia nor ZXing is
// loaded while the program starts.
class CameraStream {
public:
    virtual ~CameraStream() = default;
    // Starts the camera; false when the system has none.
    virtual bool start() = 0;
    virtual void stop() = 0;

    std::function<void(const CameraFrame &)> frame;
    // The camera's own error text, "" when it gave none.
    std::function<void(const QString &)> failed;
};

// The module's one entry point.
using CreateCameraStreamFunction = CameraStream *(*)();
inline constexpr char kCreateCameraStreamSymbol[] = "lk_create_camera_stream";

// A new stream; loads the module on the first call. A failure when the
// module cannot be loaded.
Result<std::unique_ptr<CameraStream>> createCameraStream();

// The module's barcode reader: the first barcode inside area (within the
// picture), its text and its corners in the picture's own pixels.
using ReadBarcodeFunction = bool (*)(const QImage &picture, const QRect &area, QString *text, QList<QPointF> *corners);
inline constexpr char kReadBarcodeSymbol[] = "lk_read_barcode";
// The module's QR writer: black on white, size by size pixels with a quiet
// zone; a null picture when the text does not fit one code.
using QrCodeImageFunction = QImage (*)(const QString &text, int size);
inline constexpr char kQrCodeImageSymbol[] = "lk_qr_code_image";
