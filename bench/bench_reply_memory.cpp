// The client's peak memory while it takes one big reply, against the bytes
// it holds of it (the reply, or the limit for one above it). One line a row:
//   reply <row> held_mb=<held> peak_mb=<peak growth> ratio=<peak/held> aim=1.25
// The rows of a whole reply road (a group tree, a data set, the region list:
// read, decoded into the model's records, let go) also give what is still
// held once the records are gone and the longest UI-thread step meanwhile:
//   road <row> body_mb=<body> peak_mb=<peak growth> ratio=<peak/body> aim=2.2
//        after_mb=<held after> ui_ms=<longest step> ui_aim=100
// Arguments name the rows to run (all when none are given).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QCoroTask>

#include <malloc.h>

#include <cstdio>
#include <memory>

#include "models/app_context.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/http_factory/http_send.h"
#include "scratch_settings.h"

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
    std::shared_ptr<QByteArray> json; // the answer to the client's own requests ("/mobile~…", "/regions…")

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
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, left, from, at, pump] {
            *head += socket->readAll();
            if (*left >= 0 || !head->contains("\r\n\r\n"))
                return;
            const QByteArray target = head->split(' ').value(1);
            const QList<QByteArray> path = target.split('/');
            QByteArray kind = path.value(1);
            qint64 size = path.value(2).toLongLong();
            if (json && (target.startsWith("/mobile~") || target.startsWith("/regions")))
                kind = "json";
            QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
            if (kind == "json") {
                *from = json.get();
                size = json->size();
                headers += "Content-Length: " + QByteArray::number(size) + "\r\n";
            } else if (kind == "deflate") {
                *from = deflated.get();
                size = deflated->size();
                headers += "Content-Encoding: deflate\r\n";
            } else if (kind == "sized") {
                headers += "Content-Length: " + QByteArray::number(size) + "\r\n";
            }
            socket->write(headers + "\r\n");
            *at = 0;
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

// Rows of about bytes of JSON: a group tree (and a data set, the same rows)
// of departments, or a region list.
QByteArray treeJson(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 256);
    out += R"({"Tree":{"items":[)";
    for (qint64 i = 0; out.size() < bytes; ++i) {
        if (i > 0)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"ID":")" + n + R"(","Text":"Подразделение )" + n +
               R"( «Управление делами и хозяйственного обеспечения»","leaf":")" + (i % 5 == 0 ? "0" : "1") + R"("})";
    }
    return out + "]}}";
}

QByteArray regionsJson(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 256);
    out += R"({"app_version":"any","regions":[)";
    for (qint64 i = 0; out.size() < bytes; ++i) {
        if (i > 0)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"name":"Муниципальный район )" + n + R"(","host":"https://r)" + n +
               R"(.example.ru","gosuslugi":"1","vorna":""})";
    }
    return out + "]}";
}

// The longest time the event loop went without turning: a 1 ms precise
// timer notes the largest gap between its ticks.
class StepMeter final {
public:
    StepMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        m_clock.start();
        m_tick.start();
    }
    double longestMs()
    {
        note();
        return double(m_longest) / 1e6;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// One reply road: the model asks, the reply is read into its records, the
// records go with the model. false when the model did not take the reply.
bool runRoad(const QByteArray &row, Server &server, const HttpClient &client)
{
    AppContext context;
    if (row == "region_list_200mb") {
        qputenv("LK_REGION_LIST_URL", (server.base() + QStringLiteral("/regions.json")).toUtf8());
        AuthorizationModel &auth = context.authorization();
        auth.http = client;
        QCoro::waitFor(auth.requestGetHost(nullptr));
        const bool taken = auth.regions.size() > 1000;
        // The list read again, short now: the long one goes.
        server.json = std::make_shared<QByteArray>(regionsJson(100));
        QCoro::waitFor(auth.requestGetHost(nullptr));
        return taken && auth.regions.size() < 10;
    }
    FormModel &form = context.form();
    form.session().url = server.base();
    form.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
    form.session().http = client;
    const QString path = QStringLiteral("tree/1");
    const Result<> read = row == "tree_200mb"
                              ? QCoro::waitFor(form.dataSets().getGroupTree(std::nullopt, path, 0))
                              : QCoro::waitFor(form.dataSets().postHandleTable(path, QStringLiteral("getRecords")));
    const bool taken = read.ok() && form.dataSets().treeRows.size() > 1000;
    // The next data set: the rows of this one go.
    form.dataSets().reset();
    return taken;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    useScratchSettings(scratch);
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
    for (const char *road : {"tree_200mb", "data_set_200mb", "region_list_200mb"}) {
        const QByteArray row(road);
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(row)))
            continue;
        server.json =
            std::make_shared<QByteArray>(row == "region_list_200mb" ? regionsJson(200 * kMiB) : treeJson(200 * kMiB));
        const qint64 body = server.json->size();
        const std::shared_ptr<QByteArray> bodyKept = server.json; // generated outside the measurement
        malloc_trim(0);
        if (!resetPeak()) {
            std::printf("road %s failed: the peak cannot be reset here\n", road);
            return 1;
        }
        const qint64 before = statusKiB("VmRSS:");
        double longest = 0;
        bool taken = false;
        {
            StepMeter meter;
            taken = runRoad(row, server, client);
            // What the road left to the workers (records let go, memory handed back).
            QElapsedTimer settle;
            settle.start();
            while (!QThreadPool::globalInstance()->waitForDone(1) && settle.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            longest = meter.longestMs();
        }
        const qint64 peak = (statusKiB("VmHWM:") - before) * 1024;
        const qint64 after = (statusKiB("VmRSS:") - before) * 1024;
        if (!taken)
            ++failed;
        std::printf("road %s body_mb=%lld peak_mb=%lld ratio=%.2f aim=2.2 after_mb=%lld ui_ms=%.1f ui_aim=100%s\n",
                    road, body / kMiB, peak / kMiB, double(peak) / double(body), after / kMiB, longest,
                    taken ? "" : " (wrong outcome)");
        std::fflush(stdout);
        server.json.reset();
    }
    return failed == 0 ? 0 : 1;
}
