// libFuzzer target: any bytes from the signer program, read as frames the way
// the package reads its replies, until the stream ends or stops parsing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

#include "quorvit/providers/signer_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // More than a socket buffer holds would block the write below.
    if (size > 32 * 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    if (signer_frames::writeAll(fds[1], std::string_view(reinterpret_cast<const char *>(data), size),
                                signer_frames::kForever) != signer_frames::Io::Done)
        std::abort();
    ::shutdown(fds[1], SHUT_WR);
    signer_frames::Fields fields;
    std::size_t frames = 0;
    while (signer_frames::readFrame(fds[0], fields, signer_frames::kForever) == signer_frames::Io::Done) {
        // Each frame holds its 4-byte length, so there are never more frames than that allows.
        if (++frames > size / 4)
            std::abort();
        signer_frames::wipe(fields);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
