#include "models/http_factory/header_watch.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>
#include <optional>

#include "models/http_factory/peer_sockets.h"

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/stat.h>
#endif

namespace {

// Qt's network thread reads a header block for as long as bytes come, and
// takes the reply's end only once they stop: the connection is shut down
// under it, so that its next read finds the end.
void shutDown(quint64 inode, int fd)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (fstat(fd, &st) == 0 && quint64(st.st_ino) == inode)
        shutdown(fd, SHUT_RDWR);
#else
    Q_UNUSED(inode);
    Q_UNUSED(fd);
#endif
}

class Watched;

QList<Watched *> &watched()
{
    static QList<Watched *> all;
    return all;
}

class Watched final : public QObject {
public:
    Watched(QNetworkReply *reply, quint16 port, std::function<void()> tooLong, std::function<void()> gone)
        : QObject(reply), m_reply(reply), m_manager(reply->manager()), m_port(port), m_tooLong(std::move(tooLong)),
          m_gone(std::move(gone))
    {
        // The connections to the port once the reply's own is up: its own is among them.
        if (m_gone)
            connect(reply, &QNetworkReply::encrypted, this, [this] {
                m_own.clear();
                if (!m_reply ||
                    m_reply->sslConfiguration().nextNegotiatedProtocol() != QSslConfiguration::ALPNProtocolHTTP2)
                    return;
                for (const PeerSocket &s : peerSockets(m_port))
                    m_own.append(s.inode);
            });
        watched().append(this);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_headers = true;
            SocketWatch::remove(this);
        });
        connect(reply, &QNetworkReply::finished, this, [this] { SocketWatch::remove(this); });
        SocketWatch::add(
            this, m_port, [this] { deliverTold(); }, [this](const QList<PeerSocket> &now) { seen(now); });
    }
    ~Watched() override
    {
        SocketWatch::remove(this);
        watched().removeOne(this);
    }

private:
    // A reply whose client is gone can no longer be read or ended.
    bool waiting() const { return m_reply && m_manager && !m_reply->isFinished() && !m_headers; }

    // What the network thread told the replies on the port: headers that came
    // start the body phase, and a body may have been read since. Those
    // signals may end a reply, and this watch with it.
    void deliverTold() const
    {
        QList<QPointer<QNetworkReply>> replies;
        for (const Watched *w : std::as_const(watched()))
            if (w->m_port == m_port && w->m_reply && w->m_manager)
                replies << w->m_reply;
        for (const QPointer<QNetworkReply> &r : std::as_const(replies))
            if (r)
                QCoreApplication::sendPostedEvents(r, QEvent::MetaCall);
    }

    void seen(const QList<PeerSocket> &sockets)
    {
        if (!waiting()) {
            SocketWatch::remove(this);
            return;
        }
        QHash<quint64, PeerSocket> now;
        for (const PeerSocket &s : sockets)
            now.insert(s.inode, s);
        if (!m_own.isEmpty() &&
            std::none_of(m_own.cbegin(), m_own.cend(), [&now](quint64 i) { return now.contains(i); })) {
            m_own.clear();
            // What the network thread told first: an answer, or the reply's end.
            const QPointer<Watched> self(this);
            QCoreApplication::sendPostedEvents(m_reply, QEvent::MetaCall);
            if (!self || !waiting())
                return;
            const std::function<void()> gone = m_gone;
            gone();
            return;
        }
        // Told since the sockets were read: what they read of a body came
        // after headers that are delivered now.
        const QPointer<Watched> self(this);
        deliverTold();
        if (!self || !waiting())
            return;
        bool bodyRead = false;
        for (const Watched *w : std::as_const(watched()))
            if (w->m_port == m_port && w->m_reply && w->m_manager && !w->m_reply->isFinished() && w->m_headers)
                bodyRead = true;
        if (bodyRead) {
            m_baseline.reset();
            return;
        }
        if (!m_baseline) {
            // Nothing read by then can belong to a body.
            QHash<quint64, qint64> baseline;
            for (const PeerSocket &s : sockets)
                baseline.insert(s.inode, s.read);
            m_baseline = std::move(baseline);
            return;
        }
        for (const PeerSocket &s : sockets) {
            // A connection opened since read nothing but this wait's.
            if (s.read - m_baseline->value(s.inode) > kMaxHeaderBytes) {
                SocketWatch::remove(this);
                shutDown(s.inode, s.fd);
                // Ending the reply ends this watch: the call runs on a copy.
                const std::function<void()> tooLong = m_tooLong;
                tooLong();
                return;
            }
        }
    }

    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkAccessManager> m_manager;
    quint16 m_port;
    std::function<void()> m_tooLong;
    std::function<void()> m_gone;
    QList<quint64> m_own;
    bool m_headers = false;
    std::optional<QHash<quint64, qint64>> m_baseline;
};

} // namespace

void watchHeaders(QNetworkReply *reply, quint16 peerPort, std::function<void()> tooLong, std::function<void()> gone)
{
    new Watched(reply, peerPort, std::move(tooLong), std::move(gone));
}
