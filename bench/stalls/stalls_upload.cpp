// The upload of a large file: the longest stall while it is sent, and the
// peak resident memory it adds, against the file's size.

#include "stalls/stall_meter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWidget>

#include <QCoroTask>

#include <atomic>
#include <memory>

#include "models/app_context.h"
#include "models/form_model.h"
#include "models/http_factory/http_client_factory.h"
#include "models/load_model.h"
#include "ui/navigator.h"

namespace {

// A server on a thread of its own that answers the upload's three requests
// (the names, the length, the content) and counts the bytes of their bodies
// without keeping them.
class UploadSink final : public QObject {
public:
    // Written on the server's thread and read on the bench's, hence atomic. The port is 0 until
    // listen() has run.
    std::atomic<quint16> port = 0;
    std::atomic<qint64> received = 0;
    std::atomic<int> requests = 0;

    // Has to run on the sink's own thread, because the server becomes its child and works from
    // that thread's event loop. Port 0 lets the system choose a free one, which is then published
    // in port.
    void listen()
    {
        auto *server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                serve(socket);
        });
        port = server->serverPort();
    }

private:
    struct Request {
        QByteArray head;
        qint64 left = -1; // body bytes still to come; -1 while the head is read
    };

    // Reads requests from one connection, one after another. The state is shared with the handler
    // and lives as long as the connection to it; after an answer left returns to -1 and the next
    // head is expected.
    void serve(QTcpSocket *socket)
    {
        auto request = std::make_shared<Request>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            while (socket->bytesAvailable() > 0) {
                if (request->left < 0) {
                    request->head += socket->read(4096);
                    const qsizetype end = request->head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    // The read may run past the blank line, and what follows it is already body.
                    // With a head of 200 bytes, a length of 10000 and 4096 bytes read, 3896 count
                    // as received and 6104 are still to come.
                    const QByteArray rest = request->head.mid(end + 4);
                    request->left = contentLength(request->head.left(end));
                    request->head.clear();
                    request->left -= rest.size();
                    received += rest.size();
                } else {
                    // Takes no more than this body still needs, so a following head stays in the
                    // socket. The block is dropped once counted: the sink shares the process whose
                    // peak is measured.
                    const QByteArray block = socket->read(qMin<qint64>(request->left, 1 << 20));
                    request->left -= block.size();
                    received += block.size();
                }
                // Also reached straight after the head when the request has no body.
                if (request->left == 0) {
                    answer(socket);
                    request->left = -1;
                }
            }
        });
    }

    // Header names ignore case, hence the lowering; 15 is the length of the name with its colon.
    // trimmed() takes off the carriage return left by the split. Without such a line the length is
    // 0.
    static qint64 contentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    // The count runs over all connections, so the order of requests matters and not which socket
    // they use.
    void answer(QTcpSocket *socket)
    {
        // The second request tells the length: the server asks for the content.
        const QByteArray body = ++requests == 2 ? QByteArray(R"({"Token":"GetFileStream"})") : QByteArray("{}");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
};

// The peak resident memory since the last reset, in MiB (VmHWM).
double peakResidentMiB()
{
    // The line gives kibibytes: 524288 kB becomes 512. Returns -1 if the file or the line is not
    // there.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak over from the present resident size.
void resetPeak()
{
    // Writing 5 makes Linux set the peak back to the present resident size. If the file cannot be
    // opened, the peak keeps its earlier value.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

StallResult uploadRow(int megabytes)
{
    StallResult result;
    const QString path =
        QDir::temp().filePath(QStringLiteral("lk_stall_upload_%1.bin").arg(QCoreApplication::applicationPid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            result.failure = QStringLiteral("no file in /tmp");
            return result;
        }
        // One random block is written again and again, with its first byte changed, so making the
        // file takes 1 MiB of memory whatever its size. The enclosing block closes the file before
        // its size is read.
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(5);
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        for (int i = 0; i < megabytes; ++i) {
            block[0] = char(i);
            if (file.write(block) != block.size()) {
                result.failure = QStringLiteral("the file was not written");
                file.remove();
                return result;
            }
        }
    }
    const qint64 fileBytes = QFileInfo(path).size();
    {
        QThread serverThread;
        UploadSink sink;
        sink.moveToThread(&serverThread);
        serverThread.start();
        // Blocks until listen() has returned, so the port is known when the address is put
        // together below.
        QMetaObject::invokeMethod(
            &sink, [&sink] { sink.listen(); }, Qt::BlockingQueuedConnection);

        auto app = std::make_unique<AppContext>();
        auto nav = std::make_unique<Navigator>();
        nav->resize(410, 720);
        nav->setRoot(new QWidget);
        app->setPageHost(nav.get());
        nav->show();
        FormModel &form = app->form();
        form.session().url = QStringLiteral("http://127.0.0.1:%1").arg(sink.port.load());
        form.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
        form.session().http = plainHttpClient();

        StallMeter meter;
        meter.spinFor(100);
        QCoreApplication::processEvents();
        // Taken when the window has settled and just before the peak is reset, so the difference
        // later is what the upload added.
        const double before = residentMiB();
        resetPeak();
        meter.start();
        // Declared outside the measured call, so the task lives through the wait. The call itself
        // runs to the first suspension; the rest goes on from the event loop.
        QCoro::Task<> upload;
        meter.measure([&] { upload = form.files().fileNameLoad(QStringLiteral("R1"), {path}, nav->topPage()); });
        // Done once the content has come whole and the interpreter had its reply.
        const qint64 body = 4 * ((fileBytes + 2) / 3) + qint64(sizeof("{\"RCDATA\":\"\"}") - 1);
        // 300 MiB is 314,572,800 bytes, so 419,430,400 characters of base64 and 13 for the JSON
        // around them. The bodies of the smaller requests count in received too, hence the
        // comparison with >= and the second condition.
        const bool sent =
            meter.spinUntil([&] { return sink.received.load() >= body && !app->load().isBlocked(); }, 300000);
        meter.spinFor(200);
        result.longestMs = meter.stop();
        const double peak = peakResidentMiB();
        const double fileMiB = fileBytes / (1024.0 * 1024.0);
        result.note = QStringLiteral("file_mb=%1 peak_added_mb=%2 peak_per_file=%3")
                          .arg(fileMiB, 0, 'f', 0)
                          .arg(peak - before, 0, 'f', 1)
                          .arg((peak - before) / fileMiB, 0, 'f', 3);
        if (!sent)
            result.failure =
                QStringLiteral("the file was not sent whole (%1 of %2 bytes)").arg(sink.received.load()).arg(body);
        // The client side goes first, while the server still runs. The thread must have ended
        // before the block does, because destroying a running QThread aborts the process.
        nav.reset();
        app.reset();
        serverThread.quit();
        serverThread.wait();
    }
    QFile::remove(path);
    QCoreApplication::processEvents();
    result.rssAfterMiB = residentMiB();
    return result;
}

} // namespace

// About 400 MiB go over the connection. A peak_per_file of 1 or more would mean memory growing by
// at least the whole file.
LK_STALL_ROW(upload_file_300mb, 100) { return uploadRow(300); }
