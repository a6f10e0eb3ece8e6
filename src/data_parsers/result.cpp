#include "data_parsers/result.h"

#include <cstdio>
#include <cstdlib>

namespace result_detail {

void misread(const char *what, const QString &message)
{
    // Not through the logger: it is silent in optimised builds, and this is
    // the last word of the program.
    std::fprintf(stderr, "Result: %s was read (%s)\n", what, message.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace result_detail
