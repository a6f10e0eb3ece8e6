#include "data_parsers/form_parsers.h"

QString urlHttp(const QString &host)
{
    return (host.contains(u':') ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
}
