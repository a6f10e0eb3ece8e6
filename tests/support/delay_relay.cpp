#include "delay_relay.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// Passes what from receives to to, each piece delayMs later, in order. The
// client's first bytes wait for the handshake too: a connection is usable
// one round trip (2 x delayMs) after it was opened.
void pass(QTcpSocket *from, QTcpSocket *to, int delayMs, std::shared_ptr<QByteArray> early,
          std::shared_ptr<QElapsedTimer> opened = {}, qint64 bytesPerSecond = 0)
{
    constexpr int kTickMs = 10;
    const qint64 perTick = qMax<qint64>(1, bytesPerSecond * kTickMs / 1000);
    auto forward = [from, to, delayMs, early, opened, bytesPerSecond, perTick] {
        const QByteArray data = bytesPerSecond > 0 ? from->read(perTick) : from->readAll();
        if (data.isEmpty())
            return;
        int wait = delayMs;
        if (opened)
            wait += int(qMax<qint64>(0, 2 * delayMs - opened->elapsed()));
        QPointer<QTcpSocket> target(to);
        auto deliver = [target, data, early] {
            if (!target)
                return;
            if (target->state() == QAbstractSocket::ConnectedState)
                target->write(data);
            else
                *early += data;
        };
        if (wait > 0)
            QTimer::singleShot(wait, to, deliver);
        else
            deliver();
    };
    if (bytesPerSecond > 0) {
        // Read at the pace, with small buffers, so that the sender waits.
        from->setReadBufferSize(perTick);
        from->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        auto *pace = new QTimer(from);
        QObject::connect(pace, &QTimer::timeout, from, forward);
        pace->start(kTickMs);
    } else {
        QObject::connect(from, &QTcpSocket::readyRead, from, forward);
    }
    QObject::connect(from, &QTcpSocket::disconnected, to,
                     [to, delayMs] { QTimer::singleShot(delayMs, to, [to] { to->disconnectFromHost(); }); });
}

void carry(QTcpSocket *client, const std::shared_ptr<DelayRelay::State> &state)
{
    ++state->connections;
    // As the ends do (Qt's HTTP sockets, nginx): no piece waits for the
    // acknowledgement of the one before (Nagle's rule), which a link does not add.
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *upstream = new QTcpSocket(client);
    QObject::connect(upstream, &QTcpSocket::connected, upstream,
                     [upstream] { upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    auto early = std::make_shared<QByteArray>();
    QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, early] {
        if (!early->isEmpty())
            upstream->write(*early);
        early->clear();
    });
    auto opened = std::make_shared<QElapsedTimer>();
    opened->start();
    pass(client, upstream, state->delayMs, early, opened, state->upBytesPerSecond);
    pass(upstream, client, state->delayMs, std::make_shared<QByteArray>());
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    upstream->connectToHost(QHostAddress::LocalHost, state->target);
}

} // namespace

DelayRelay::DelayRelay(quint16 targetPort, int delayMs, qint64 upBytesPerSecond) : m_state(std::make_shared<State>())
{
    m_state->target = targetPort;
    m_state->delayMs = delayMs;
    m_state->upBytesPerSecond = upBytesPerSecond;
}

DelayRelay::~DelayRelay()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

bool DelayRelay::start()
{
    m_thread = new QThread;
    m_thread->start();
    QSemaphore ready;
    auto *server = new QTcpServer;
    server->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    const std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(server, [server, state, &ready] {
        if (server->listen(QHostAddress::LocalHost, 0))
            state->port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                carry(socket, state);
        });
        ready.release();
    });
    ready.acquire();
    return m_state->port.load() != 0;
}
