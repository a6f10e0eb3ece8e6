#pragma once

#include <QCoroTask>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

#include "platform/barcode_camera.h"

class AppContext;
class Navigator;
class Overlay;
class QLabel;
class QThreadPool;
class SvgIconButton;

namespace barcode_dialog {

// The one worker that reads the frames of the scanner sheets.
QThreadPool *readers();
// The one worker that converts the camera's frames into pictures.
QThreadPool *converters();

// The scanner sheet's screen: the camera picture fitted whole on black, the
// scan window, the outline of the last barcode, and the bar with ×, its text and ✓.
// A camera's frame is converted into a picture on a worker; of the frames that
// come meanwhile only the newest waits its turn. The part of a picture inside
// the scan window is read on another worker; pictures that come while one is
// being read are shown but not read.
class ButtonsContainerWidget final : public QWidget {
    Q_OBJECT
public:
    ButtonsContainerWidget(std::unique_ptr<FrameSource> source, Overlay *sheet, QWidget *parent = nullptr);
    ~ButtonsContainerWidget() override;

    const std::optional<DetectedBarcode> &barcode() const { return m_barcode; }
    // A detection: its first barcode replaces the last one; none leaves it.
    void onDetect(const std::optional<DetectedBarcode> &capture);
    // The 200 by 200 square centred on the screen, in this widget's coordinates.
    QRect scanWindow() const;
    QSize previewSize() const { return m_picture.size(); }
    // Where the picture lies when fitted whole into the area.
    QRectF fittedPicture() const;
    // The barcode's corners as the outline is drawn on this widget.
    QPolygonF outline() const;
    // A frame is being read; frames read since the sheet opened.
    bool isReading() const { return m_reading != nullptr; }
    // A camera's frame is being converted.
    bool isConverting() const { return m_converting != nullptr; }
    int framesRead() const { return m_framesRead; }

    SvgIconButton *closeButton() const { return m_close; }
    SvgIconButton *doneButton() const { return m_done; }
    QLabel *codeText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void onFrame(const CameraFrame &frame);
    void convert(const CameraFrame &frame);
    void frameConverted();
    void showPicture(const QImage &picture);
    void frameRead();
    void showText();

    std::unique_ptr<FrameSource> m_source;
    QPointer<Overlay> m_sheet;
    QImage m_picture;
    std::optional<DetectedBarcode> m_barcode;
    QFutureWatcher<std::optional<DetectedBarcode>> *m_reading = nullptr;
    QFutureWatcher<QImage> *m_converting = nullptr;
    std::optional<CameraFrame> m_waiting; // the newest frame that came during a conversion
    int m_framesRead = 0;
    QWidget *m_bar;
    SvgIconButton *m_close;
    QLabel *m_text;
    SvgIconButton *m_done;
};

} // namespace barcode_dialog

// The barcode sheet over the page: the text of the last barcode when ✓ is
// pressed, nothing for ×, for ✓ before any barcode, or when it is dismissed.
QCoro::Task<std::optional<QString>> barcodeDialog(Navigator *navigator, AppContext *app);
