#include "models/http_factory/host_name_check.h"

#include <QHostAddress>
#include <QMultiMap>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <memory>

namespace {

QString withoutRootDot(QString name)
{
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// A DNS entry of the certificate (ASCII, as certificates carry names)
// against a host name in ACE form: "*" only as the whole left-most label,
// and never over a suffix of one label ("*.ru").
bool dnsNameMatches(const QString &entry, const QString &host)
{
    const QString name = withoutRootDot(entry.toLower());
    if (name.isEmpty() || host.isEmpty())
        return false;
    if (!name.startsWith(QStringLiteral("*.")))
        return name == host;
    const QString suffix = name.mid(1); // ".example.ru"
    if (suffix.count(u'.') < 2 || suffix.contains(u'*'))
        return false;
    const qsizetype dot = host.indexOf(u'.');
    return dot > 0 && host.mid(dot) == suffix;
}

} // namespace

bool certificateNamesHost(const QSslCertificate &certificate, const QString &host)
{
    const auto names = certificate.subjectAlternativeNames();
    const QList<QString> dns = names.values(QSsl::DnsEntry);
    const QList<QString> ips = names.values(QSsl::IpAddressEntry);
    if (dns.isEmpty() && ips.isEmpty())
        return true;
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString &ip : ips) {
            if (QHostAddress(ip).isEqual(address, QHostAddress::StrictConversion))
                return true;
        }
        return false;
    }
    const QString name = withoutRootDot(QString::fromLatin1(QUrl::toAce(host)).toLower());
    for (const QString &entry : dns) {
        if (dnsNameMatches(entry, name))
            return true;
    }
    return false;
}

void checkHostName(QNetworkReply *reply, std::function<void(const QSslError &)> refused)
{
    if (reply->url().scheme() != u"https")
        return;
    struct State {
        std::function<void(const QSslError &)> refused;
        bool checked = false;
    };
    auto state = std::make_shared<State>();
    state->refused = std::move(refused);
    auto check = [reply, state] {
        if (state->checked)
            return;
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (peer.isNull())
            return;
        state->checked = true;
        if (!certificateNamesHost(peer, reply->url().host()))
            state->refused(QSslError(QSslError::HostNameMismatch, peer));
    };
    // Qt blocks its network thread while encrypted() is handled: a reply
    // ended here has written nothing.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, check);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
}
