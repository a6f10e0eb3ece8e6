// libFuzzer target: any server file name made a safe base name: one name of
// at most 255 bytes, no separators, no hidden or relative names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "models/saved_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const QString name = safeFileName(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (name.isEmpty() || name.toUtf8().size() > 255 || name.startsWith(u'.') || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(0)))
        std::abort();
    if (!QStringView(name).isValidUtf16())
        std::abort();
    return 0;
}
