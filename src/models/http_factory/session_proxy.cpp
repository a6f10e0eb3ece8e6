#include "models/http_factory/session_proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

namespace {

// Qt 6.4 encodes Basic credentials as Latin-1, which turns every letter
// outside it (Cyrillic) into '?'. Text whose Latin-1 bytes are the UTF-8 of
// the credential makes Qt send its UTF-8, as the plain-HTTP header does.
QString asUtf8Bytes(const QString &text) { return QString::fromLatin1(text.toUtf8()); }

class SessionProxyFactory final : public QNetworkProxyFactory {
public:
    explicit SessionProxyFactory(const QNetworkProxy &proxy)
        : m_proxy(proxy), m_direct(proxy.type(), proxy.hostName(), proxy.port()),
          m_tunnel(proxy.type(), proxy.hostName(), proxy.port(), asUtf8Bytes(proxy.user()),
                   asUtf8Bytes(proxy.password()))
    {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return {query.url().scheme() == u"http" ? m_direct : m_tunnel};
    }
    const QNetworkProxy &proxy() const { return m_proxy; }

private:
    QNetworkProxy m_proxy;
    QNetworkProxy m_direct; // without credentials: the request carries them
    QNetworkProxy m_tunnel;
};

} // namespace

void setHttpProxy(QNetworkAccessManager &client, const QNetworkProxy &proxy)
{
    if (proxy.type() == QNetworkProxy::HttpProxy)
        client.setProxyFactory(new SessionProxyFactory(proxy)); // the client owns it
    else
        client.setProxy(proxy);
}

QNetworkProxy httpProxy(const QNetworkAccessManager &client)
{
    if (const auto *factory = dynamic_cast<const SessionProxyFactory *>(client.proxyFactory()))
        return factory->proxy();
    return client.proxy();
}
