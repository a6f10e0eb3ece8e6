// Pictures, file viewers, the barcode sheet and the HTML panel: the longest
// stall while each opens and is used, and the resident memory once it is gone.

#include "stalls/stall_meter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "form_widgets/custom_form_field.h"
#include "form_widgets/file_viewers.h"
#include "form_widgets/form_field_widget/barcode_dialog.h"
#include "form_widgets/form_field_widget/html_show.h"
#include "form_widgets/image_widget.h"
#include "json_models/button_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "platform/file_share.h"
#include "platform/known_folders.h"
#include "ui/navigator.h"

namespace {

// One window with the models, as the client has it.
struct MediaWindow {
    // Both known folders point into this directory. Being the first member it is destroyed last,
    // so the files stay until the window and the models are gone.
    QTemporaryDir documents;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>();
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    QWidget *page = new QWidget;

    MediaWindow()
    {
        nav->resize(410, 720);
        context->setPageHost(nav.get());
        nav->push(page);
        nav->show();
        FormModel &form = context->form();
        form.session().platform.folders = std::make_shared<MemoryKnownFolders>(documents.path(), documents.path());
        form.session().platform.share = std::make_shared<MemoryFileShare>();
    }
    // The navigator goes first: the pages and widgets on it were built with a pointer to the
    // context, so the context has to outlive them.
    ~MediaWindow()
    {
        nav.reset();
        context.reset();
    }
};

// Base64 text broken into lines of 76 characters, the last one ended by a line feed too. 100 bytes
// give 136 characters, so lines of 76 and 60; the reserve of 136 + 1 + 1 = 138 then fits exactly
// and the output does not grow while it is filled. Empty input gives an empty string.
QString base64Lines(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / 76 + 1);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        out += flat.mid(i, 76);
        out += '\n';
    }
    return QString::fromLatin1(out);
}

// Encodes into memory. A negative compression leaves the writer's own setting alone; 0 and above
// is passed on to it.
QByteArray encoded(const QImage &image, const char *format, int compression = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return out;
}

// A photo-like picture: smooth colour fields with grain.
QImage photo(QSize size, quint32 seed)
{
    // Red rises from left to right, green from top to bottom, and blue is one level set by the
    // seed; three separate bits of the random number add 0 to 7 to each channel. At a width of
    // 4000, x = 2000 gives red 127 plus grain. Near the far edge the sum can pass 255 and wraps:
    // 254 + 7 becomes 5. The same seed gives the same picture, so runs can be compared.
    QImage image(size, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const quint32 grain = random.generate();
            row[3 * x] = uchar((x * 255 / size.width() + (grain & 7)) & 0xFF);
            row[3 * x + 1] = uchar((y * 255 / size.height() + ((grain >> 3) & 7)) & 0xFF);
            row[3 * x + 2] = uchar((seed * 40 + ((grain >> 6) & 7)) & 0xFF);
        }
    }
    return image;
}

// A picture file of about `megabytes`: uncompressed PNG of noise.
QByteArray pictureFile(int megabytes)
{
    // Three bytes a pixel: 16 MiB gives a side of 2364, and 2364 * 2364 * 3 is just under 16 MiB.
    // QImage pads a line to a multiple of four bytes, so filling by 32-bit numbers covers it
    // whole: a side of 4729 has 14187 bytes of pixels in a line of 14188, which is 3547 numbers.
    const int side = int(std::sqrt(megabytes * 1024.0 * 1024.0 / 3));
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
    return encoded(image, "png", 0);
}

// A PDF of about `megabytes`: pages holding a noise picture each.
QByteArray pdfFile(int megabytes)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(150);
    QPainter p(&writer);
    QImage noise(900, 1200, QImage::Format_RGB32);
    QRandomGenerator random(11);
    // The size is looked at before a page is begun, so the file ends somewhat above the target.
    // The noise is drawn anew for each page, so that no page can reuse the picture of another. The
    // check at the end of the body stops the loop after 402 pages even if the size was not
    // reached.
    for (int page = 0; buffer.size() < qint64(megabytes) * 1024 * 1024; ++page) {
        if (page > 0)
            writer.newPage();
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
        p.drawImage(QRect(0, 0, 1100, 1500), noise);
        p.drawText(QPointF(100, 1600), QStringLiteral("Страница %1").arg(page + 1));
        if (page > 400)
            break;
    }
    // Ending the painter completes the document. It has to happen before the return, or the bytes
    // would be handed over without the end of the PDF.
    p.end();
    return out;
}

// The reply that carries a file to a viewer: the content travels as base64 text in rcdata. A
// QString takes two bytes a character, so the text is about 2.7 times the size of the file (4/3
// for base64, the line feeds, then doubled).
ButtonModel shellExecute(const QString &fileName, const QByteArray &bytes)
{
    ButtonModel reply;
    reply.token = QStringLiteral("ShellExecute");
    reply.rcdata = base64Lines(bytes);
    reply.params.fileName = fileName;
    return reply;
}

// Opens a viewer on the file, uses it and closes it, with a separate meter for each phase, and
// reports the worst of the three. What the bench does between two phases is therefore not counted.
// A file that was not shown sets the failure, but the times are still filled in.
template <class Viewer>
StallResult viewerRow(const QString &fileName, const QByteArray &file)
{
    StallResult result;
    {
        // The inner block ends the window and the models before the resident memory is read below.
        MediaWindow window;
        ButtonModel reply = shellExecute(fileName, file);
        // Becomes null when the viewer is deleted. The waits below rely on this, both to notice a
        // page that closed itself and to see that closing has finished.
        QPointer<Viewer> page;
        // Opening, using and closing are measured apart (LK_STALL_PHASES prints them).
        StallMeter open;
        open.start();
        open.measure([&] {
            page = new Viewer(window.context.get(), reply);
            window.nav->push(page);
        });
        // Building the page does not mean the file is there yet: the event loop turns until
        // loading has ended. False here means that it did not end in time.
        const bool shown = open.spinUntil([&] { return page && !page->isLoading(); });
        open.spinFor(300);
        const double opening = open.stop();
        // Drops the bench's own copy of the text between two meters, so that freeing it falls into
        // no phase and it does not count in the memory afterwards.
        reply = ButtonModel();
        StallMeter use;
        use.start();
        // The branch is compiled for the PDF viewer alone, so the other viewer needs no zoomIn().
        // For a picture the use phase holds no work and measures next to nothing.
        if constexpr (std::is_same_v<Viewer, PdfViewerWidget>) {
            for (int i = 0; i < 3 && page; ++i) {
                use.measure([&] { page->zoomIn(); });
                use.spinFor(300);
            }
        }
        const double using_ = use.stop();
        StallMeter close;
        close.start();
        // Removing the page may leave its deletion to the event loop, so the wait goes on until
        // the pointer is null.
        close.measure([&] { window.nav->removePage(page); });
        close.spinUntil([&] { return !page; });
        close.spinFor(100);
        const double closing = close.stop();
        result.longestMs = std::max({opening, using_, closing});
        if (qEnvironmentVariableIsSet("LK_STALL_PHASES"))
            std::fprintf(stderr, "  open %.1f use %.1f close %.1f\n", opening, using_, closing);
        if (!shown)
            result.failure = QStringLiteral("the file was not shown");
    }
    QCoreApplication::processEvents();
    result.rssAfterMiB = residentMiB();
    return result;
}

// A white frame with a QR code in its middle.
QImage cameraFrame(QSize size, const QString &text)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter p(&frame);
    // The code is asked for at a third of the frame's height, 240 for 1280x720. It is centred by
    // the size it really came out at; at 240 by 240 its corner would be at (520, 240).
    const QImage code = qrCodeImage(text, size.height() / 3);
    p.drawImage(QPoint((size.width() - code.width()) / 2, (size.height() - code.height()) / 2), code);
    return frame;
}

// A frame as a camera gives it: NV12, converted when its picture is asked for.
QVideoFrame videoFrame(const QImage &picture)
{
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Copied line by line, because the frame and the grey picture may pad their lines differently.
    // The first plane of NV12 is brightness, one byte a pixel.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), grey.constScanLine(y), size_t(picture.width()));
    // The second plane holds the colour at half the height, 540 lines for 1080. The value 128
    // means no colour, so the frame is pure grey.
    std::memset(frame.bits(1), 128, size_t(frame.bytesPerLine(1)) * size_t(picture.height() / 2));
    frame.unmap();
    return frame;
}

// Two seconds of a 30 frames a second camera; cameraFrames: as the camera
// module hands them over (converted where they are read), else as pictures.
StallResult barcodeRow(QSize frameSize, bool cameraFrames = false)
{
    StallResult result;
    {
        MediaWindow window;
        auto *sheet = new Overlay(Overlay::Kind::BottomSheet, window.nav.get());
        sheet->setHeightFactor(1.0);
        auto source = std::make_unique<ImageFrameSource>();
        // Taken before the source is moved into the scanner, which owns it from then on. The
        // pointer is used while the clock runs, and the clock stops before the sheet is closed.
        ImageFrameSource *camera = source.get();
        auto *scanner = new barcode_dialog::ButtonsContainerWidget(std::move(source), sheet, sheet->panel());
        auto *column = new QVBoxLayout(sheet->panel());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(scanner);
        window.nav->open(sheet);
        // Both forms of both frames are made before the meter starts, so drawing the codes is not
        // measured.
        const QImage frames[2] = {cameraFrame(frameSize, QStringLiteral("ABC-123")),
                                  cameraFrame(frameSize, QStringLiteral("XYZ-789"))};
        const QVideoFrame videos[2] = {videoFrame(frames[0]), videoFrame(frames[1])};
        StallMeter meter;
        meter.spinFor(200);
        meter.start();
        QTimer clock;
        clock.setTimerType(Qt::PreciseTimer);
        int sent = 0;
        QObject::connect(&clock, &QTimer::timeout, [&] {
            // The code changes after 15 frames: frames 0 to 14 show the first, 15 to 29 the
            // second, 30 the first again. At 33 ms a frame that is about half a second for each,
            // so the two seconds hold about four changes of view.
            const int i = (sent++ / 15) % 2;
            if (cameraFrames)
                camera->push(CameraFrame(videos[i].size(), [f = videos[i]] { return f.toImage(); }));
            else
                camera->push(frames[i]);
        });
        clock.start(33);
        meter.spinFor(2000);
        clock.stop();
        meter.spinFor(200);
        // Read before the sheet is closed, since closing may take the scanner with it.
        const bool found = scanner->barcode().has_value();
        meter.measure([&] { sheet->done({}); });
        meter.spinFor(100);
        result.longestMs = meter.stop();
        if (!found)
            result.failure = QStringLiteral("no barcode was read");
    }
    QCoreApplication::processEvents();
    result.rssAfterMiB = residentMiB();
    return result;
}

FImage imageRecord(const QString &rcdata, const QString &name, int left, int top)
{
    FImage e;
    e.type = QStringLiteral("TImage");
    e.left = QString::number(left);
    e.top = QString::number(top);
    e.width = QStringLiteral("190");
    e.height = QStringLiteral("140");
    e.visible = QStringLiteral("1");
    e.nameText = name;
    e.rCDATA = rcdata;
    e.painting = QStringLiteral("подТему");
    return e;
}

// Pictures placed on the window's page; done once every one is drawn.
StallResult picturesRow(const QList<QSize> &sizes)
{
    StallResult result;
    {
        MediaWindow window;
        QList<QString> texts;
        // Encoded before the meter starts. The seed differs by index, so no two pictures are the
        // same.
        for (int i = 0; i < sizes.size(); ++i)
            texts << QString::fromLatin1(encoded(photo(sizes[i], quint32(i + 1)), "png", 1).toBase64());
        StallMeter meter;
        meter.spinFor(100);
        meter.start();
        QList<QPointer<ImageWidget>> widgets;
        for (int i = 0; i < texts.size(); ++i) {
            meter.measure([&] {
                // A grid of two columns with steps of 200 by 150, which leaves 10 pixels between
                // pictures of 190 by 140. Picture 3 lands in the second column and second row, at
                // (210, 160).
                auto *w = new ImageWidget(window.context.get(),
                                          imageRecord(texts[i], QStringLiteral("Image%1").arg(i), 10 + (i % 2) * 200,
                                                      10 + (i / 2) * 150),
                                          410, window.page);
                w->show();
                widgets << w;
            });
        }
        // A widget that was deleted counts as not drawn, so the wait then runs to its limit and
        // the row fails.
        auto allDrawn = [&] {
            for (const auto &w : widgets) {
                if (!w || w->picture().isNull())
                    return false;
            }
            return true;
        };
        bool drawn = meter.spinUntil(allDrawn, 60000);
        // The user switches the theme: the pictures are tinted again.
        for (ThemeType theme : {ThemeType::dark, ThemeType::standart}) {
            meter.measure([&] { window.context->theme().changeTheme(theme); });
            // The wait stands on the left so that it runs even after an earlier failure; the right
            // side keeps that failure.
            drawn = meter.spinUntil(allDrawn, 60000) && drawn;
        }
        // Deleted here and not with the window, so that freeing the pictures is measured.
        meter.measure([&] { qDeleteAll(widgets); });
        meter.spinFor(200);
        result.longestMs = meter.stop();
        result.note = meter.longestGapNote();
        // The bench's own copies of the texts go outside the measurement.
        texts.clear();
        if (!drawn)
            result.failure = QStringLiteral("a picture was not drawn");
    }
    QCoreApplication::processEvents();
    result.rssAfterMiB = residentMiB();
    return result;
}

// About `bytes` of HTML: headings, paragraphs and table rows.
QString htmlText(int bytes)
{
    QString html = QStringLiteral("<html><body>");
    // Counts two bytes a character, as QString stores them: 1200 KiB is reached at 614,400
    // characters. The section that crosses the limit is kept whole.
    for (int i = 0; html.size() * 2 < bytes; ++i) {
        html += QStringLiteral("<h3>Раздел %1</h3><p>Договор аренды помещения № %1 от 01.02.2024: арендатор обязуется "
                               "вносить плату <b>до пятого числа</b> каждого месяца, а арендодатель — содержать "
                               "помещение в исправном состоянии.</p><table border=1><tr><td>%1</td><td>Сумма</td>"
                               "<td>12 500,00</td></tr></table>")
                    .arg(i);
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace

// The file is made as an argument, so before viewerRow starts its first meter.
LK_STALL_ROW(image_viewer_16mb, 100)
{
    return viewerRow<ImageViewerWidget>(QStringLiteral("scan.png"), pictureFile(16));
}

LK_STALL_ROW(image_viewer_64mb, 100)
{
    return viewerRow<ImageViewerWidget>(QStringLiteral("scan.png"), pictureFile(64));
}

LK_STALL_ROW(pdf_viewer_16mb, 100) { return viewerRow<PdfViewerWidget>(QStringLiteral("act.pdf"), pdfFile(16)); }

LK_STALL_ROW(pdf_viewer_64mb, 100) { return viewerRow<PdfViewerWidget>(QStringLiteral("act.pdf"), pdfFile(64)); }

LK_STALL_ROW(barcode_frames_1280x720, 100) { return barcodeRow(QSize(1280, 720)); }

LK_STALL_ROW(barcode_frames_1920x1080, 100) { return barcodeRow(QSize(1920, 1080)); }

LK_STALL_ROW(camera_frames_1920x1080, 100) { return barcodeRow(QSize(1920, 1080), true); }

LK_STALL_ROW(form_picture_4000x3000, 100) { return picturesRow({QSize(4000, 3000)}); }

// Unpacked at three bytes a pixel, one such picture is 48 million bytes and the six together 288
// million.
LK_STALL_ROW(form_pictures_6x4000x4000, 100) { return picturesRow(QList<QSize>(6, QSize(4000, 4000))); }

LK_STALL_ROW(html_panel_1_2mb, 100)
{
    StallResult result;
    {
        MediaWindow window;
        FSectionPanel panel;
        panel.type = QStringLiteral("TSectionPanel");
        panel.name = QStringLiteral("note");
        panel.left = QStringLiteral("10");
        panel.top = QStringLiteral("10");
        panel.width = QStringLiteral("380");
        panel.height = QStringLiteral("400");
        panel.visible = QStringLiteral("1");
        panel.enabled = QStringLiteral("1");
        panel.content = htmlText(1200 * 1024);
        StallMeter meter;
        meter.spinFor(100);
        meter.start();
        QPointer<CustomFormField> field;
        meter.measure([&] {
            field = new CustomFormField(window.context.get(), panel, 410, window.page);
            field->show();
        });
        // Frees the bench's copy of the HTML, so that it does not add to what the field itself
        // holds.
        panel = FSectionPanel();
        const bool shown = meter.spinUntil([&] { return field && !field->htmlView()->toPlainText().isEmpty(); });
        meter.spinFor(300);
        // The user scrolls through the text with the wheel.
        for (int i = 0; i < 20 && field; ++i) {
            meter.measure([&] {
                const QPointF at(100, 100);
                // A turn of -120 is one notch of an ordinary wheel, downwards. sendEvent delivers
                // it at once and repaint() paints without waiting for the event loop, so scrolling
                // and painting both fall inside the measured call.
                QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(field, &wheel);
                field->repaint();
            });
            meter.spinFor(20);
        }
        // Deleted while the meter runs, so that tearing down the text counts. If the field is
        // already gone the pointer is null and nothing happens.
        meter.measure([&] { delete field; });
        meter.spinFor(200);
        result.longestMs = meter.stop();
        if (!shown)
            result.failure = QStringLiteral("the text was not shown");
    }
    QCoreApplication::processEvents();
    result.rssAfterMiB = residentMiB();
    return result;
}
