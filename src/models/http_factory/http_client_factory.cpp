#include "models/http_factory/http_client_factory.h"
#include "models/http_factory/connection_keeper.h"
#include "models/http_factory/failure_causes.h"
#include "models/http_factory/header_watch.h"
#include "models/http_factory/host_name_check.h"
#include "models/http_factory/http_send.h"
#include "models/http_factory/proxy_reply.h"
#include "models/http_factory/reply_reader.h"
#include "models/http_factory/session_proxy.h"
#include "models/http_factory/tls_probe.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>

#include "data_parsers/logger.h"
#include "json_models/json_writer.h"

HttpClient httpClient(const ProxyData &data)
{
    std::optional<quint16> port = data.portNumber();
    if (data.isOn && !port)
        return nullptr;
    auto client = std::make_shared<QNetworkAccessManager>();
    if (data.isOn) {
        // The credentials answer the proxy's Basic challenge (realm "main").
        setHttpProxy(*client, QNetworkProxy(QNetworkProxy::HttpProxy, data.host, *port, data.login, data.password));
    } else {
        client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    ConnectionKeeper::of(client.get())->setWarmsSecond();
    return client;
}

HttpClient plainHttpClient()
{
    auto client = std::make_shared<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return client;
}

namespace {

std::chrono::milliseconds g_replyTimeout{0};
qint64 g_maxReplyBytes = 0;
std::chrono::milliseconds g_idleLimit{0};

class ByteArraySource final : public HttpBodySource {
public:
    explicit ByteArraySource(QByteArray data) : m_data(std::move(data)) {}
    qint64 size() const override { return m_data.size(); }
    qint64 read(char *out, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_data.size()) - m_pos);
        if (n <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    bool rewind() override
    {
        m_pos = 0;
        return true;
    }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

// Base64 of a file between a prefix and a suffix; the file is read 48 KiB
// (a multiple of 3) at a time, so only one block and its text are held.
class Base64FileSource final : public HttpBodySource {
public:
    static constexpr qint64 kBlock = 3 * 16 * 1024;

    Base64FileSource(const QString &path, QByteArray prefix, QByteArray suffix)
        : m_file(path), m_prefix(std::move(prefix)), m_suffix(std::move(suffix))
    {}
    Result<> open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return Failure{m_file.errorString()};
        m_fileSize = m_file.size();
        return Result<>::success();
    }
    qint64 size() const override { return m_prefix.size() + (m_fileSize + 2) / 3 * 4 + m_suffix.size(); }
    qint64 read(char *out, qint64 max) override
    {
        qint64 n = 0;
        while (n < max) {
            if (m_at >= m_pending.size() && !refill())
                break;
            const qint64 take = qMin(max - n, qint64(m_pending.size()) - m_at);
            std::memcpy(out + n, m_pending.constData() + m_at, size_t(take));
            m_at += take;
            n += take;
        }
        return (m_failed && n == 0) ? -1 : n;
    }
    bool rewind() override
    {
        m_stage = 0;
        m_read = 0;
        m_pending.clear();
        m_at = 0;
        m_failed = false;
        return m_file.seek(0);
    }

private:
    bool refill()
    {
        m_at = 0;
        m_pending.clear();
        switch (m_stage) {
        case 0:
            m_stage = 1;
            m_pending = m_prefix;
            return true;
        case 1: {
            const qint64 want = qMin(kBlock, m_fileSize - m_read);
            if (want > 0) {
                const QByteArray block = m_file.read(want);
                // A file that shrank, or stopped reading, would leave the body short of its size.
                if (block.size() != want) {
                    m_failed = true;
                    m_stage = 3;
                    return false;
                }
                m_read += want;
                m_pending = block.toBase64();
                return true;
            }
            m_stage = 2;
            m_pending = m_suffix;
            return true;
        }
        case 2:
            m_stage = 3;
            return false;
        default:
            return false;
        }
    }

    QFile m_file;
    QByteArray m_prefix;
    QByteArray m_suffix;
    qint64 m_fileSize = 0;
    qint64 m_read = 0;
    int m_stage = 0; // prefix, file, suffix, done
    QByteArray m_pending;
    qint64 m_at = 0;
    bool m_failed = false;
};

// A request body that the network layer can send once. Qt's HTTP/1.1 layer
// silently sends a request again, of any method, when a kept connection
// closes before the answer; it rewinds the body for that (and for a
// challenge it would answer). The body never rewinds, so that request fails
// instead: it may have arrived. GET requests carry an empty body for the same
// reason (without one, Qt sends them again without asking).
class SendOnceBody final : public QIODevice {
public:
    explicit SendOnceBody(std::shared_ptr<HttpBodySource> source, QObject *parent = nullptr)
        : QIODevice(parent), m_source(std::move(source))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source->size(); }
    bool reset() override
    {
        m_rewindRefused = true;
        return false;
    }
    bool seek(qint64 pos) override
    {
        if (pos == QIODevice::pos())
            return QIODevice::seek(pos);
        return pos == 0 && reset();
    }
    // Qt asked to send the request again and was refused.
    bool rewindRefused() const { return m_rewindRefused; }

protected:
    qint64 readData(char *out, qint64 max) override { return m_source->read(out, max); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<HttpBodySource> m_source;
    bool m_rewindRefused = false;
};

// Control characters (HTAB aside) would let a value from the server end the
// header or cut it short.
bool headerTextAllowed(const QByteArray &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Header names are ours: visible ASCII only.
bool headerNameAllowed(const QByteArray &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f && c != ':';
    });
}

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("Ответ сервера больше %1 МБ: он не принят").arg((limit + (1 << 20) - 1) >> 20);
}

// Why the server's certificate was refused, in the user's words.
QString certificateCause(const QSslError &e)
{
    switch (e.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("сертификат самоподписанный, ему нет доверия");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return QStringLiteral("издатель сертификата неизвестен");
    case QSslError::CertificateExpired:
        return QStringLiteral("срок действия сертификата истёк");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("срок действия сертификата ещё не начался");
    case QSslError::HostNameMismatch:
        return QStringLiteral("сертификат выдан для другого адреса");
    case QSslError::CertificateRevoked:
        return QStringLiteral("сертификат отозван");
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
        return QStringLiteral("сертификату нет доверия");
    default:
        return e.errorString();
    }
}

QString certificateRefusedText(const QList<QSslError> &errors)
{
    QStringList causes;
    for (const QSslError &e : errors) {
        const QString cause = certificateCause(e);
        if (!causes.contains(cause))
            causes << cause;
    }
    return QStringLiteral("Сертификат сервера не принят: ") + causes.join(QStringLiteral("; "));
}

// Why a transport error left no reply.
HttpFailure failureOfError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpFailure::Unreachable;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFailure::Silent;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return HttpFailure::ProxyCredentials;
    case QNetworkReply::ProxyConnectionRefusedError:
        return HttpFailure::ProxyRefused;
    default:
        return HttpFailure::Dropped;
    }
}

// What a running request saw, shared with the handlers connected to its reply.
struct Exchange {
    QList<QSslError> certificateErrors;
    bool wrongHost = false; // the certificate does not name the host (checkHostName)
    bool answered = false;  // a byte of the answer came
    explicit Exchange(qint64 limit) : body(limit) {}
    ReplyBody body;
    qint64 sinceAlive = 0; // bytes moved since the silence last restarted
    qint64 uploaded = 0;
    bool timedOut = false;
    bool tooLarge = false;
    bool cancelled = false;
    QString broken; // why Qt broke the reply off
    // The reply's HTTP/2 connection went under it (Qt 6.4 would never end
    // it), with what the server's alert said on a connection of the probe's.
    std::optional<TlsProbeCause> gone;
};

// tunnelled: an HTTPS request through the HTTP proxy's CONNECT.
HttpFailure failureOf(const HttpResult &result, const Exchange &e, bool statusCame, bool tunnelled,
                      QNetworkReply::NetworkError error)
{
    if (result.replied)
        return HttpFailure::None;
    if (e.cancelled)
        return HttpFailure::Cancelled;
    if (e.tooLarge)
        return HttpFailure::TooLarge;
    if (e.timedOut)
        return HttpFailure::Silent;
    // A reply Qt broke off after its status: the answer never came whole.
    if (!e.broken.isEmpty())
        return HttpFailure::Dropped;
    // Set where the server's certificate was refused.
    if (result.failure == HttpFailure::Certificate)
        return HttpFailure::Certificate;
    // A status line that is no reply: the proxy's 407, or a body over the limit.
    if (statusCame)
        return error == QNetworkReply::ProxyAuthenticationRequiredError ? HttpFailure::ProxyCredentials
                                                                        : HttpFailure::TooLarge;
    // Qt 6.4 tells a CONNECT the proxy refused (403), and a proxy port that
    // refuses, only as an unknown network error ("Proxy denied connection").
    if (tunnelled && error == QNetworkReply::UnknownNetworkError)
        return HttpFailure::ProxyRefused;
    return failureOfError(error);
}

// Through the proxy, a refused connection is the proxy's: over plain HTTP
// the client connects to the proxy alone; for a CONNECT, Qt 6.4 tells the
// proxy's 503 (it could not reach the server) as a refused connection and
// its 404 (no such host) as a host not found, and the proxy's own port
// refusing as ProxyConnectionRefusedError.
bool refusedAtTheProxy(QNetworkReply::NetworkError error, bool viaProxy, bool tunnelled)
{
    if (error == QNetworkReply::ConnectionRefusedError)
        return viaProxy || tunnelled;
    return tunnelled && error == QNetworkReply::HostNotFoundError;
}

QString tlsRefusalText(HttpFailure failure)
{
    return failure == HttpFailure::ProtocolVersion
               ? QStringLiteral("Сервер поддерживает только устаревшие версии TLS, соединение не установлено")
               : QStringLiteral("Сервер запросил сертификат клиента, вход без него невозможен");
}

// The probe's answer, awaited: its done comes once, or never when owner goes
// first (then None).
QCoro::Task<TlsProbeCause> probedTlsCause(QObject *owner, QString host, quint16 port, QNetworkProxy proxy)
{
    auto promise = std::make_shared<QPromise<void>>();
    auto cause = std::make_shared<TlsProbeCause>(TlsProbeCause::None);
    QFuture<void> ended = promise->future();
    promise->start();
    // Lives for the wait: the owner's end is heard only while it lasts.
    auto *waiting = new QObject(owner);
    probeTls(owner, host, port, proxy, [promise, cause, waiting = QPointer<QObject>(waiting)](TlsProbeCause c) {
        *cause = c;
        promise->finish();
        if (waiting)
            waiting->deleteLater();
    });
    // A probe that goes with its owner ends the wait as well.
    QObject::connect(owner, &QObject::destroyed, waiting, [promise] { promise->finish(); });
    co_await ended;
    co_return *cause;
}

// Errors with which Qt 6.4 ends a request whose new connection the server
// closed right after the handshake: over HTTP/2 the stream's own write error
// ("failed to send DATA") or a closed connection, with nothing of the
// server's alert.
bool endedAfterHandshake(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::RemoteHostClosedError ||
           error == QNetworkReply::UnknownNetworkError;
}

// Requests sent and not yet ended, by path (one UI thread sends them all).
QHash<QString, int> &underWay()
{
    static QHash<QString, int> paths;
    return paths;
}

// Counts one request as under way for as long as it lives.
class UnderWay final {
public:
    explicit UnderWay(QString path) : m_path(std::move(path)) { ++underWay()[m_path]; }
    ~UnderWay()
    {
        if (--underWay()[m_path] <= 0)
            underWay().remove(m_path);
    }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;

private:
    QString m_path;
};

// One transmission of a request and what came of it.
struct Transmission {
    HttpResult result;
    // Failed before any byte of an answer, and the protocol said that the
    // server did not process it (HTTP/2: a stream above GOAWAY's last
    // stream id, or REFUSED_STREAM): it may go once more.
    bool unprocessed = false;
};

// Writes what the reply moves into progress.
void followProgress(QNetworkReply *reply, const HttpProgressPtr &progress)
{
    *progress = HttpProgress{};
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [progress](qint64 sent, qint64 total) {
        progress->sent = sent;
        progress->sendTotal = qMax<qint64>(0, total);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [progress](qint64 received, qint64 total) {
        progress->received = received;
        progress->receiveTotal = total;
    });
}

// Opens a second connection to url's server while the request just handed
// to Qt takes the one kept (Qt opens another only while its connections are
// busy): an HTTP/1.1 road then has the two that a section open runs side by
// side. Sends nothing.
void warmSecondConnection(QNetworkAccessManager *client, const QUrl &url)
{
    ConnectionKeeper *keeper = ConnectionKeeper::of(client);
    keeper->secondWarmStarted();
    for (QNetworkReply *old : client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        if (old->isFinished() && old->url().scheme().startsWith(u"preconnect"))
            old->deleteLater();
    if (url.scheme() == u"https") {
        // The protocols the session's requests offer, as httpWarm's.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        client->connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
    } else if (url.scheme() == u"http") {
        // Over plain HTTP Qt pairs one warm-up with the request (they share
        // the connection it opens): the second of two opens another.
        client->connectToHost(url.host(), quint16(url.port(80)));
        client->connectToHost(url.host(), quint16(url.port(80)));
    }
}

QCoro::Task<Transmission> transmit(QNetworkAccessManager *client, QNetworkRequest request, QByteArray method,
                                   std::shared_ptr<HttpBodySource> body, HttpCancelPtr cancel, HttpProgressPtr progress)
{
    Transmission out;
    HttpResult &result = out.result;
    auto *payload = new SendOnceBody(body ? body : std::make_shared<ByteArraySource>(QByteArray()));
    const bool viaProxy = httpProxy(*client).type() == QNetworkProxy::HttpProxy && request.url().scheme() == u"http";
    ConnectionKeeper *keeper = ConnectionKeeper::of(client);
    // The connection is the proxy's for any request through the proxy
    // (HTTPS goes through its CONNECT tunnel).
    const QNetworkProxy proxy = httpProxy(*client);
    const bool proxied = proxy.type() == QNetworkProxy::HttpProxy;
    const quint16 peerPort = proxied ? proxy.port()
                                     : quint16(request.url().port(request.url().scheme() == u"https" ? 443 : 80));
    keeper->setPeer(peerPort);
    keeper->readIdleClose();
    const bool keptIdle = keeper->keptIdle();
    const bool warmSecond = keeper->maySecondWarm();
    const qint64 idleFor = keeper->idleForMs();
    // A request that finds an HTTP/2 connection kept leaves at once.
    const bool watched = keeper->http2() && keeper->connectionKept() && keeper->unqueued();
    Running running(client, viaProxy);
    QNetworkReply *reply = client->sendCustomRequest(request, method, payload);
    running.setReply(reply);
    if (warmSecond)
        warmSecondConnection(client, request.url());
    payload->setParent(reply);
    if (progress)
        followProgress(reply, progress);
    const UnsentWatch *unsent = watched ? new UnsentWatch(reply) : nullptr;
    auto reconnected = std::make_shared<bool>(false);
    if (keptIdle)
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, keeper, [keeper, idleFor, reconnected] {
            *reconnected = true;
            keeper->peerClosedIdle(idleFor);
        });

    // Until a reply's length is known to be small, the network thread holds
    // at most kReadBufferBytes that were not read here, so the limit bounds
    // memory however fast the bytes come and a big reply costs no more than
    // its bytes (reply_reader.h). Qt 6.4 passes a size on to the network
    // thread only once the request started (from the event loop: every
    // request carries a body device). Without a body of its own the size is
    // set by the next event, right after the start; with one, as its first
    // block goes, however busy this thread is.
    if (body && body->size() > 0)
        boundReadAheadAsBodyGoes(reply, kReadBufferBytes);
    else
        boundReadAhead(reply, kReadBufferBytes);

    const qint64 limit = maxReplyBytes();
    // The body is taken as it arrives, so that a reply above the limit is
    // refused before it is held whole. The silence restarts with the headers
    // and with every kLowSpeedBytes that move either way: a peer that only
    // trickles a few bytes per window counts as silent.
    auto exchange = std::make_shared<Exchange>(limit);
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(replyTimeout());
    QObject::connect(silence, &QTimer::timeout, reply, [reply, exchange] {
        exchange->timedOut = true;
        reply->abort();
    });
    auto alive = [silence, exchange] {
        exchange->sinceAlive = 0;
        silence->start();
    };
    auto moved = [exchange, alive](qint64 bytes) {
        exchange->sinceAlive += bytes;
        if (exchange->sinceAlive >= kLowSpeedBytes)
            alive();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, [exchange, moved](qint64 sent, qint64) {
        moved(sent - exchange->uploaded);
        exchange->uploaded = sent;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange, limit, alive] {
        exchange->answered = true;
        alive();
        const QByteArray encoding = reply->rawHeader("Content-Encoding");
        if (!exchange->body.encoded() && exchange->body.size() == 0 && !exchange->body.setEncoding(encoding)) {
            if (exchange->broken.isEmpty())
                exchange->broken = QStringLiteral("Ответ сервера в кодировке «%1», которую клиент не принимает")
                                       .arg(QString::fromLatin1(encoding.left(40).toPercentEncoding()));
            reply->abort();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            exchange->tooLarge = true;
            reply->abort();
        } else if (length.isValid()) {
            exchange->body.expect(length.toLongLong());
            if (reply->readBufferSize() > 0)
                readAheadNow(reply, kReadBufferBytes);
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, exchange, moved] {
        exchange->answered = true;
        if (exchange->tooLarge || !exchange->broken.isEmpty())
            return;
        const qint64 before = exchange->body.size();
        const bool within = exchange->body.take(reply);
        moved(exchange->body.size() - before);
        if (!within) {
            if (exchange->body.broken().isEmpty())
                exchange->tooLarge = true;
            else if (exchange->broken.isEmpty())
                exchange->broken = exchange->body.broken();
            reply->abort();
        }
    });
    endBrokenReplies(
        reply, [exchange] { return exchange->body.taken(); },
        [exchange](const QString &why) {
            if (exchange->broken.isEmpty())
                exchange->broken = why;
        });
    // A header block that never ends is not read to the time-out.
    const QNetworkProxy probeProxy = proxied ? proxy : QNetworkProxy(QNetworkProxy::NoProxy);
    const quint16 serverPort = quint16(request.url().port(443));
    watchHeaders(
        reply, peerPort,
        [watchedReply = QPointer<QNetworkReply>(reply), exchange] {
            if (!watchedReply)
                return;
            if (exchange->broken.isEmpty())
                exchange->broken = headersRefusedText();
            watchedReply->abort();
        },
        [watchedReply = QPointer<QNetworkReply>(reply), exchange, host = request.url().host(), serverPort, probeProxy] {
            if (!watchedReply)
                return;
            probeTls(watchedReply, host, serverPort, probeProxy, [watchedReply, exchange](TlsProbeCause cause) {
                if (!watchedReply || watchedReply->isFinished())
                    return;
                exchange->gone = cause;
                watchedReply->abort();
            });
        });
    // Told before the handshake fails; the errors are never ignored.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [exchange](const QList<QSslError> &errors) { exchange->certificateErrors = errors; });
    checkHostName(reply, [reply, exchange](const QSslError &wrongHost) {
        exchange->certificateErrors = {wrongHost};
        exchange->wrongHost = true;
        reply->abort();
    });
    if (cancel)
        QObject::connect(cancel.get(), &HttpCancel::cancelled, reply, [reply, exchange] {
            exchange->cancelled = true;
            reply->abort();
        });
    silence->start();

    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    // A reply the client ended itself resumes this inside its abort(): the
    // rest waits until that call has returned, as the caller may let the
    // client go with the result, and Qt's abort still uses it. Such a reply
    // carries an error: "Operation canceled", or the one Qt told just before
    // the abort (which keeps the first error it was given). Any reply with an
    // error goes on a turn later.
    if (guard && reply->error() != QNetworkReply::NoError) {
        const std::chrono::milliseconds nextTurn{0};
        co_await QCoro::sleepFor(nextTurn);
    }
    if (!guard) {
        result.failure = HttpFailure::Dropped;
        result.error = QStringLiteral("Запрос прерван");
        co_return out;
    }
    silence->stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const HttpFailure proxyFailure = viaProxy ? proxyReplyFailure(*reply) : HttpFailure::None;
    bool proxyAnswered = false;
    HttpFailure tlsRefused = HttpFailure::None;
    if (exchange->wrongHost) {
        // Nothing more goes on a connection to that peer.
        result.error = certificateRefusedText(exchange->certificateErrors);
        result.failure = HttpFailure::Certificate;
        keeper->carriesNothing();
    } else if (unsent && unsent->neverSent()) {
        // Nothing of it was written: it may go once more. The connection
        // it waited on carries nothing more and goes once idle.
        result.error = QStringLiteral("Запрос не ушёл на сервер");
        out.unprocessed = true;
        keeper->carriesNothing();
    } else if (exchange->cancelled) {
        result.error = QStringLiteral("Запрос отменён");
    } else if (exchange->gone) {
        if (*exchange->gone == TlsProbeCause::None) {
            result.error = QStringLiteral("Соединение закрыто сервером до ответа");
        } else {
            tlsRefused = *exchange->gone == TlsProbeCause::ClientCertificate ? HttpFailure::ClientCertificate
                                                                             : HttpFailure::ProtocolVersion;
            result.error = tlsRefusalText(tlsRefused);
        }
    } else if (exchange->tooLarge) {
        result.error = tooLargeText(limit);
    } else if (exchange->timedOut) {
        running.setTimedOut();
        result.error = QStringLiteral("Сервер не ответил за %1 с").arg((replyTimeout().count() + 999) / 1000);
    } else if (!exchange->broken.isEmpty()) {
        result.error = exchange->broken;
    } else if (proxyFailure != HttpFailure::None) {
        result.error = QStringLiteral("Прокси-сервер отказал в запросе: ") + status.toString();
        proxyAnswered = true;
    } else if (status.isValid() && reply->error() != QNetworkReply::ProxyAuthenticationRequiredError) {
        if (!exchange->body.take(reply)) {
            if (exchange->body.broken().isEmpty()) {
                result.error = tooLargeText(limit);
            } else {
                exchange->broken = exchange->body.broken();
                result.error = exchange->broken;
            }
        } else {
            QByteArray body = exchange->body.release();
            if (clientCertificatePage(status.toInt(), body)) {
                // TLS 1.2 has no alert for it: nginx tells it by a page of its own.
                tlsRefused = HttpFailure::ClientCertificate;
                result.error = tlsRefusalText(tlsRefused);
            } else {
                result.replied = true;
                result.status = status.toInt();
                result.body = std::move(body);
            }
        }
    } else if (reply->error() == QNetworkReply::SslHandshakeFailedError && !exchange->certificateErrors.isEmpty()) {
        result.error = certificateRefusedText(exchange->certificateErrors);
        result.failure = HttpFailure::Certificate;
    } else if (const Http2Unprocessed why = http2Unprocessed(*reply, exchange->answered); why != Http2Unprocessed::No) {
        out.unprocessed = true;
        if (why == Http2Unprocessed::NotStarted) {
            // The connection is going: the next requests take fresh ones at once.
            result.error = QStringLiteral("Соединение закрывается сервером: запрос не ушёл");
            keeper->carriesNothing();
        } else {
            result.error = QStringLiteral("Сервер отклонил запрос, не начав его");
        }
    } else if (const HttpFailure tls = tlsRefusal(reply->error(), reply->errorString()); tls != HttpFailure::None) {
        result.error = tlsRefusalText(tls);
        tlsRefused = tls;
    } else if (reply->error() == QNetworkReply::ContentReSendError) {
        // Qt asks for this when a request must go again. Over HTTP/1.1 that
        // is a connection that dropped after the request went out, and the
        // body refused: it is not sent again. Over HTTP/2 Qt reports a stream
        // above GOAWAY's last stream id or one refused with REFUSED_STREAM
        // this way without asking: the server did not process it.
        result.error = QStringLiteral("Соединение прервано до ответа сервера");
        out.unprocessed = !payload->rewindRefused() && !exchange->answered;
        // A GOAWAY ends the connection: the next requests take fresh ones at once.
        if (out.unprocessed)
            keeper->carriesNothing();
    } else {
        result.error = reply->errorString();
    }
    // A fresh TLS connection the server ended before any answer: the probe's
    // own handshake reads why (a client certificate asked for, an old TLS
    // version), which Qt 6.4 may have told as a bare write error.
    if (tlsRefused == HttpFailure::None && !keptIdle && !result.replied && !exchange->answered &&
        !exchange->cancelled && !exchange->timedOut && !exchange->wrongHost && !out.unprocessed &&
        exchange->certificateErrors.isEmpty() && request.url().scheme() == u"https" &&
        endedAfterHandshake(reply->error())) {
        const QString host = request.url().host();
        const quint16 port = quint16(request.url().port(443));
        const QNetworkProxy probeProxy = proxied ? proxy : QNetworkProxy(QNetworkProxy::NoProxy);
        const TlsProbeCause cause = co_await probedTlsCause(client, host, port, probeProxy);
        if (!guard) {
            result.failure = HttpFailure::Dropped;
            result.error = QStringLiteral("Запрос прерван");
            co_return out;
        }
        if (cause != TlsProbeCause::None) {
            tlsRefused = cause == TlsProbeCause::ClientCertificate ? HttpFailure::ClientCertificate
                                                                   : HttpFailure::ProtocolVersion;
            result.error = tlsRefusalText(tlsRefused);
        }
    }
    bool closedByServer = false;
    if (keptIdle && !*reconnected && !result.replied && !exchange->answered && !exchange->cancelled &&
        !exchange->timedOut && !out.unprocessed) {
        keeper->failedOnKeptIdle(reply->error(), idleFor);
        closedByServer = reply->error() == QNetworkReply::ContentReSendError ||
                         reply->error() == QNetworkReply::RemoteHostClosedError;
    }
    const bool tunnelled = httpProxy(*client).type() == QNetworkProxy::HttpProxy && request.url().scheme() == u"https";
    result.failure = proxyAnswered ? proxyFailure
                                   : failureOf(result, *exchange, status.isValid(), tunnelled, reply->error());
    if (refusedAtTheProxy(reply->error(), viaProxy, tunnelled))
        result.failure = HttpFailure::ProxyRefused;
    else if (!result.replied && tlsRefused != HttpFailure::None)
        result.failure = tlsRefused;
    else if (result.failure == HttpFailure::Dropped && closedByServer)
        result.failure = HttpFailure::ClosedByServer;
    // An HTTP/2 stream the server reset, or whose connection it ended with
    // an error, before any answer came: the server's doing, not the user's
    // line. (lighttpd ends the connection it is shutting down with a
    // PROTOCOL_ERROR when a request's body comes on it, cutting the streams
    // it was answering; they reached the server and never go again.)
    else if (result.failure == HttpFailure::Dropped && reply->error() == QNetworkReply::ProtocolFailure &&
             keeper->http2() && !exchange->answered)
        result.failure = HttpFailure::ClosedByServer;
    // The reply may still be inside its own signal.
    reply->deleteLater();
    co_return out;
}

QCoro::Task<HttpResult> sendOnce(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers,
                                 std::shared_ptr<HttpBodySource> body, HttpCancelPtr cancel,
                                 HttpProgressPtr progress = {})
{
    HttpResult result;
    if (!client) {
        result.error = QStringLiteral("HTTP-клиент не создан");
        result.failure = HttpFailure::NotSent;
        co_return result;
    }
    if (!url.isValid()) {
        result.error = QStringLiteral("Неверный адрес: ") + url.errorString();
        result.failure = HttpFailure::NotSent;
        co_return result;
    }
    if (cancel && cancel->isCancelled()) {
        result.error = QStringLiteral("Запрос отменён");
        result.failure = HttpFailure::Cancelled;
        co_return result;
    }
    QNetworkRequest request(url);
    // Session headers never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasContentType = false;
    bool hasAcceptEncoding = false;
    for (const auto &[name, value] : headers) {
        if (!headerTextAllowed(value) || !headerNameAllowed(name)) {
            result.error =
                QStringLiteral("Недопустимое значение заголовка ") + QString::fromLatin1(name.toPercentEncoding());
            result.failure = HttpFailure::NotSent;
            co_return result;
        }
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0)
            hasAcceptEncoding = true;
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }
    if (body && !hasContentType)
        request.setRawHeader("Content-Type", "text/plain; charset=utf-8");
    // Compressed bodies are inflated as they come (ReplyBody), not by Qt.
    if (!hasAcceptEncoding)
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // A plain HTTP request through the proxy carries the proxy's Basic
    // credentials from the start: a challenge would need the body sent again,
    // which SendOnceBody refuses. (HTTPS goes through a CONNECT tunnel, whose
    // challenge the socket answers by itself.)
    const QNetworkProxy proxy = httpProxy(*client);
    if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.user().isEmpty() && url.scheme() == u"http")
        request.setRawHeader("Proxy-Authorization",
                             "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64());

    // The session's client keeps its connections (HTTP/2 where the server
    // offers it): nothing is ever sent twice by Qt (SendOnceBody), and idle
    // connections are dropped before a server would drop them.
    const UnderWay counted(url.path());
    ConnectionKeeper *keeper = ConnectionKeeper::of(client.get());
    keeper->readGoaway();
    if (keeper->suspect()) {
        // The session's connection carries nothing until it is dropped.
        auto own = std::make_unique<QNetworkAccessManager>();
        setHttpProxy(*own, proxy);
        QNetworkAccessManager *ownClient = own.get();
        Transmission alone = co_await transmit(ownClient, request, method, body, cancel, progress);
        own.release()->deleteLater();
        co_return alone.result;
    }
    if (keeper->closing()) {
        // The peer of this road closes its connections: each request opens
        // one for itself and asks for it to be closed, so that none is
        // written on a connection the peer is closing.
        request.setRawHeader("Connection", "close");
        auto own = std::make_unique<QNetworkAccessManager>();
        setHttpProxy(*own, proxy);
        QNetworkAccessManager *ownClient = own.get();
        Transmission alone = co_await transmit(ownClient, request, method, body, cancel, progress);
        own.release()->deleteLater();
        co_return alone.result;
    }
    QNetworkAccessManager *sessionClient = client.get();
    Transmission first = co_await transmit(sessionClient, request, method, body, cancel, progress);
    if (!first.unprocessed || (cancel && cancel->isCancelled()) || (body && !body->rewind()))
        co_return first.result;
    // The server said it did not process the request, or it never left the
    // client: once more, on a connection of its own.
    logger().i(QStringLiteral("not processed by the server, sent once more: ") + url.path());
    auto own = std::make_unique<QNetworkAccessManager>();
    setHttpProxy(*own, proxy);
    QNetworkAccessManager *ownClient = own.get();
    Transmission again = co_await transmit(ownClient, request, method, body, cancel, progress);
    // Its reply may still be inside its own signal; the client goes after it.
    own.release()->deleteLater();
    co_return again.result;
}

} // namespace

std::chrono::milliseconds replyTimeout() { return g_replyTimeout.count() > 0 ? g_replyTimeout : kReplyTimeout; }
qint64 maxReplyBytes() { return g_maxReplyBytes > 0 ? g_maxReplyBytes : kMaxReplyBytes; }
void setReplyTimeoutForTests(std::chrono::milliseconds timeout) { g_replyTimeout = timeout; }
void setMaxReplyBytesForTests(qint64 bytes) { g_maxReplyBytes = bytes; }
std::chrono::milliseconds idleConnectionLimit() { return g_idleLimit.count() > 0 ? g_idleLimit : kIdleConnectionLimit; }
void setIdleConnectionLimitForTests(std::chrono::milliseconds limit) { g_idleLimit = limit; }

Result<std::shared_ptr<HttpBodySource>> base64FileBody(const QString &path, QByteArray prefix, QByteArray suffix)
{
    auto source = std::make_shared<Base64FileSource>(path, std::move(prefix), std::move(suffix));
    const Result<> opened = source->open();
    if (!opened)
        return opened.failureOf();
    return std::shared_ptr<HttpBodySource>(std::move(source));
}

int httpRequestsUnderWay(const QString &path)
{
    if (path.isEmpty()) {
        int all = 0;
        for (const int n : std::as_const(underWay()))
            all += n;
        return all;
    }
    return underWay().value(path);
}

QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    return httpSend(std::move(client), std::move(method), std::move(url), std::move(headers), std::move(body), nullptr);
}

QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                 HttpCancelPtr cancel, HttpProgressPtr progress)
{
    std::shared_ptr<HttpBodySource> source;
    if (!body.isNull())
        source = std::make_shared<ByteArraySource>(std::move(body));
    return sendOnce(std::move(client), std::move(method), std::move(url), std::move(headers), std::move(source),
                    std::move(cancel), std::move(progress));
}

QCoro::Task<HttpResult> httpSendStream(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers,
                                       std::shared_ptr<HttpBodySource> body, HttpCancelPtr cancel,
                                       HttpProgressPtr progress)
{
    return sendOnce(std::move(client), std::move(method), std::move(url), std::move(headers), std::move(body),
                    std::move(cancel), std::move(progress));
}

QByteArray jsonObjectText(const QList<QPair<QString, QString>> &members)
{
    OrderedJsonObject object;
    for (const auto &[name, value] : members)
        object.add(name, value);
    return object.bytes();
}

QByteArray queryValue(const QString &value) { return QUrl::toPercentEncoding(value, "!*'()"); }

QUrl requestUrl(const QString &base, const QByteArray &pathAndQuery)
{
    return QUrl::fromEncoded(base.toUtf8() + pathAndQuery, QUrl::TolerantMode);
}
