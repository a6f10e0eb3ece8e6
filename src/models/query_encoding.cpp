#include "models/query_encoding.h"

QByteArray encodeComponent(const QString &value)
{
    // Letters, digits and - _ . ~ stay by default; ! * ' ( ) are kept too.
    return value.toUtf8().toPercentEncoding("!*'()");
}
