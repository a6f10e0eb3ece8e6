// libFuzzer target: any text as a typed server address. Every accepted text
// makes a URL whose host and port are the ones typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>
#include <QUrl>

#include "data_parsers/form_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!isServerHost(text))
        return 0;
    const QUrl url(urlHttp(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty())
        std::abort();
    const qsizetype close = text.lastIndexOf(u']');
    const qsizetype colon = text.indexOf(u':', close < 0 ? 0 : close);
    const int port = colon < 0 ? -1 : text.mid(colon + 1).toInt();
    if (url.port() != port)
        std::abort();
    // A name or an IPv4 address reads back as typed, case aside.
    if (!text.startsWith(u'[')) {
        const QString typed = text.left(colon < 0 ? text.size() : colon).toLower();
        const QString carried = url.host(QUrl::FullyEncoded);
        const bool ascii = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x80; });
        if ((ascii ? carried : QUrl::fromAce(carried.toLatin1(), QUrl::IgnoreIDNWhitelist)) != typed)
            std::abort();
    }
    return 0;
}
