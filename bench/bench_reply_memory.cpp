// The client's peak memory while it takes one big reply, against the bytes
// it holds of it (the reply, or the limit for one above it). One line a row:
//   reply <row> held_mb=<held> peak_mb=<peak growth> ratio=<peak/held> aim=1.25
// Arguments name the rows to run (all when none are given).

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QCoroTask>

#include <malloc.h>

#include <cstdio>
#include <memory>

#include "models/http_factory/http_send.h"

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// Text of about two bits an octet: it deflates about 4:1, within the ratio
// Qt inflates.
QByteArray plainText(qint64 size)
{
    QByteArray text(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        text[i] = "abcd"[(x >> 16) & 3];
    }
    return text;
}

struct Row {
    const char *name;
    QByteArray kind; // sized, unsized or deflate
    qint64 size;     // the reply's body (before deflate)
};

// Answers "/<kind>/<size>" on a thread of its own, as fast as the client takes it.
class Server final {
public:
    Server()
    {
        m_thread.start();
        auto *server = new QTcpServer;
        server->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        QSemaphore ready;
        QMetaObject::invokeMethod(server, [this, server, &ready] {
            server->listen(QHostAddress::LocalHost, 0);
            m_port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                while (QTcpSocket *socket = server->nextPendingConnection())
                    serve(socket);
            });
            ready.release();
        });
        ready.acquire();
    }
    ~Server()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    std::shared_ptr<QByteArray> deflated;

private:
    void serve(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        auto left = std::make_shared<qint64>(-1);
        auto from = std::make_shared<const QByteArray *>(nullptr);
        auto at = std::make_shared<qint64>(0);
        static const QByteArray piece = plainText(64 * 1024);
        auto pump = [socket, left, from, at] {
            while (*left > 0 && socket->bytesToWrite() < 256 * 1024) {
                const qint64 n = qMin<qint64>(*left, 64 * 1024);
                socket->write(*from ? (*from)->constData() + *at : piece.constData(), n);
                *at += n;
                *left -= n;
            }
            if (*left == 0 && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, left, from, pump] {
            *head += socket->readAll();
            if (*left >= 0 || !head->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> path = head->split(' ').value(1).split('/');
            const QByteArray kind = path.value(1);
            qint64 size = path.value(2).toLongLong();
            QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
            if (kind == "deflate") {
                *from = deflated.get();
                size = deflated->size();
                headers += "Content-Encoding: deflate\r\n";
            } else if (kind == "sized") {
                headers += "Content-Length: " + QByteArray::number(size) + "\r\n";
            }
            socket->write(headers + "\r\n");
            *left = size;
            pump();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QThread m_thread;
    int m_port = 0;
};

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 limit = maxReplyBytes();
    const Row rows[] = {
        {"sized_200mb", "sized", 200 * kMiB},     {"unsized_200mb", "unsized", 200 * kMiB},
        {"unsized_300mb", "unsized", 300 * kMiB}, {"unsized_600mb", "unsized", 600 * kMiB},
        {"unsized_1gb", "unsized", 1024 * kMiB},  {"deflate_300mb", "deflate", 300 * kMiB},
    };
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    Server server;
    const HttpClient client = plainHttpClient();
    int failed = 0;
    for (const Row &row : rows) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(row.name)))
            continue;
        if (row.kind == "deflate")
            server.deflated = std::make_shared<QByteArray>(qCompress(plainText(row.size), 1).mid(4));
        malloc_trim(0);
        if (!resetPeak()) {
            std::printf("reply %s failed: the peak cannot be reset here\n", row.name);
            return 1;
        }
        const qint64 before = statusKiB("VmRSS:");
        qint64 taken = 0;
        {
            const HttpResult r = QCoro::waitFor(
                httpSend(client, "GET", requestUrl(server.base(), "/" + row.kind + "/" + QByteArray::number(row.size)),
                         {}));
            taken = r.replied ? r.body.size() : -1;
        }
        const qint64 peak = (statusKiB("VmHWM:") - before) * 1024;
        const qint64 held = qMin(row.size, limit);
        const bool right = row.size <= limit ? taken == row.size : taken < 0;
        if (!right)
            ++failed;
        std::printf("reply %s held_mb=%lld peak_mb=%lld ratio=%.2f aim=1.25%s\n", row.name, held / kMiB, peak / kMiB,
                    double(peak) / double(held), right ? "" : " (wrong outcome)");
        std::fflush(stdout);
        server.deflated.reset();
    }
    return failed == 0 ? 0 : 1;
}
