#pragma once

// The messages between the signing package and its GOST signer program
// (lk-gost-signer), over the program's stdin and stdout: a frame is its
// length (4 bytes, host order) and its fields, each its length and its bytes.
// A request's first field names the operation; a reply's first field is "ok"
// or "error".

#include <openssl/crypto.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace signer_frames {

using Fields = std::vector<std::string>;

// Above anything a request or reply holds: paths, passwords, hashes,
// signatures, and a certificate from a PFX of at most 16 MiB.
constexpr std::uint32_t kMaxFrame = 32 * 1024 * 1024;

// Clears fields that held a secret before they are freed.
inline void wipe(Fields &fields)
{
    for (std::string &f : fields) {
        if (!f.empty())
            OPENSSL_cleanse(f.data(), f.size());
    }
    fields.clear();
}

inline void wipe(std::string &bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

inline void appendLength(std::string &out, std::size_t n)
{
    const std::uint32_t v = std::uint32_t(n);
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// The whole frame, its length first.
inline std::string encode(const Fields &fields)
{
    std::size_t size = 0;
    for (const std::string &f : fields)
        size += sizeof(std::uint32_t) + f.size();
    std::string out;
    out.reserve(sizeof(std::uint32_t) + size);
    appendLength(out, size);
    for (const std::string &f : fields) {
        appendLength(out, f.size());
        out.append(f);
    }
    return out;
}

// The fields of a frame's body; false when they do not fill it exactly.
inline bool decode(std::string_view body, Fields &fields)
{
    fields.clear();
    fields.reserve(8); // moving short strings on growth would leave copies behind
    while (!body.empty()) {
        std::uint32_t n = 0;
        if (body.size() < sizeof n)
            return false;
        std::memcpy(&n, body.data(), sizeof n);
        body.remove_prefix(sizeof n);
        if (n > body.size())
            return false;
        fields.emplace_back(body.substr(0, n));
        body.remove_prefix(n);
    }
    return true;
}

enum class Io { Done, Closed, TimedOut };

using Clock = std::chrono::steady_clock;
// A side that waits as long as it takes (the program for its next request).
constexpr Clock::time_point kForever = Clock::time_point::max();

// Until fd is ready for `events` or the deadline passes. The deadline bounds
// a whole exchange: a peer that trickles bytes gains nothing by them.
inline Io waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        int wait = -1;
        if (deadline != kForever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return Io::TimedOut;
            wait = int(std::min<decltype(left)>(left, std::numeric_limits<int>::max()));
        }
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Io::TimedOut;
        return ready < 0 ? Io::Closed : Io::Done;
    }
}

// Writes all of `bytes` to a socket or pipe by the deadline; never raises
// SIGPIPE on a socket. `written`, when given, counts the bytes that left,
// also on a failure.
inline Io writeAll(int fd, std::string_view bytes, Clock::time_point deadline, std::size_t *written = nullptr)
{
    std::size_t sent = 0;
    Io io = Io::Done;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            io = waitFor(fd, POLLOUT, deadline);
            if (io != Io::Done)
                break;
            continue;
        }
        if (n <= 0) {
            io = Io::Closed;
            break;
        }
        sent += std::size_t(n);
    }
    if (written)
        *written = sent;
    return io;
}

// Reads exactly `size` bytes into out by the deadline.
inline Io readExactly(int fd, char *out, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        if (const Io io = waitFor(fd, POLLIN, deadline); io != Io::Done)
            return io;
        const ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Io::Closed;
        out += n;
        size -= std::size_t(n);
    }
    return Io::Done;
}

// One frame's fields by the deadline; a frame over kMaxFrame or one that
// does not parse closes the conversation.
inline Io readFrame(int fd, Fields &fields, Clock::time_point deadline)
{
    std::uint32_t size = 0;
    if (const Io io = readExactly(fd, reinterpret_cast<char *>(&size), sizeof size, deadline); io != Io::Done)
        return io;
    if (size > kMaxFrame)
        return Io::Closed;
    std::string body(size, '\0');
    const Io io = readExactly(fd, body.data(), body.size(), deadline);
    const bool parsed = io == Io::Done && decode(body, fields);
    wipe(body);
    if (io != Io::Done)
        return io;
    return parsed ? Io::Done : Io::Closed;
}

} // namespace signer_frames
