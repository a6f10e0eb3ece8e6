#pragma once

// The messages between the signing package and its GOST signer program
// (lk-gost-signer), over the program's stdin and stdout: a frame is its
// length (4 bytes, host order) and its fields, each its length and its bytes.
// A request's first field names the operation; a reply's first field is "ok"
// or "error". Both programs read and write them through the named requests
// and replies at the end of this file, each field in its place.

#include <QString>

#include <openssl/crypto.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// Texts travel as UTF-8.
inline std::string utf8(const QString &text)
{
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

inline QString text(const std::string &bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// A refusal: the user's message and its details.
struct ProviderError {
    QString message;
    QString exception;
};

// Bytes wiped when they go (a password). Copied, never moved: a moved short
// string would leave its bytes behind in the one it left.
class Secret final {
public:
    Secret() = default;
    explicit Secret(std::string_view bytes) : m_bytes(bytes) {}
    Secret(const Secret &other) : m_bytes(other.m_bytes) {}
    Secret &operator=(const Secret &other)
    {
        if (this != &other) {
            wipe(m_bytes);
            m_bytes = other.m_bytes;
        }
        return *this;
    }
    ~Secret() { wipe(m_bytes); }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The requests, by operation, their fields in order after it.
struct InitRequest {
    static constexpr std::string_view kOp = "init";
    static auto fields(auto &) { return std::tie(); }
};

// The containers kept for signature scopes.
struct CountRequest {
    static constexpr std::string_view kOp = "count";
    static auto fields(auto &) { return std::tie(); }
};

// Forget the kept containers; it has no reply.
struct DropRequest {
    static constexpr std::string_view kOp = "drop";
    static auto fields(auto &) { return std::tie(); }
};

// The certificate of the PFX at `path`, opened with `password`; a refusal
// is worded after `failure`.
struct AddRequest {
    static constexpr std::string_view kOp = "add";
    QString path;
    Secret password;
    QString failure;
    static auto fields(auto &r) { return std::tie(r.path, r.password, r.failure); }
};

// The key kind of a container, its password checked; `keep` while a
// signature scope is open (the sender sets it).
struct KindRequest {
    static constexpr std::string_view kOp = "kind";
    QString path;
    Secret password;
    QString failure;
    bool keep = false;
    static auto fields(auto &r) { return std::tie(r.path, r.password, r.failure, r.keep); }
};

// The signature of `hash` with a container's key; a hash that was no Base64
// (`hashValid` false) is refused once the password is checked.
struct SignRequest {
    static constexpr std::string_view kOp = "sign";
    QString path;
    Secret password;
    QString failure;
    bool keep = false;
    bool hashValid = false;
    std::string hash;
    static auto fields(auto &r) { return std::tie(r.path, r.password, r.failure, r.keep, r.hashValid, r.hash); }
};

// The replies of "ok", their fields in order after it.
struct InitReply {
    static auto fields(auto &) { return std::tie(); }
};

struct CountReply {
    int count = 0;
    static auto fields(auto &r) { return std::tie(r.count); }
};

// The certificate's DER and its alias.
struct AddReply {
    std::string certificate;
    QString alias;
    static auto fields(auto &r) { return std::tie(r.certificate, r.alias); }
};

// The names of the key's digest and of its signature algorithm.
struct KindReply {
    std::string digestName;
    QString signatureAlgorithm;
    static auto fields(auto &r) { return std::tie(r.digestName, r.signatureAlgorithm); }
};

struct SignReply {
    std::string signature;
    QString signatureAlgorithm;
    static auto fields(auto &r) { return std::tie(r.signature, r.signatureAlgorithm); }
};

namespace field {
inline void put(Fields &out, const QString &v) { out.push_back(utf8(v)); }
inline void put(Fields &out, const std::string &v) { out.push_back(v); }
inline void put(Fields &out, const Secret &v) { out.push_back(v.bytes()); }
inline void put(Fields &out, bool v) { out.emplace_back(v ? "1" : "0"); }
inline void put(Fields &out, int v) { out.push_back(std::to_string(v)); }

inline bool get(const std::string &in, QString &v)
{
    v = text(in);
    return true;
}
inline bool get(const std::string &in, std::string &v)
{
    v = in;
    return true;
}
inline bool get(const std::string &in, Secret &v)
{
    v = Secret(in);
    return true;
}
inline bool get(const std::string &in, bool &v)
{
    v = in == "1";
    return true;
}
inline bool get(const std::string &in, int &v)
{
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), v);
    return error == std::errc() && end == in.data() + in.size();
}

// `head`, then each of the value's fields.
template <class T>
Fields list(std::string_view head, const T &value)
{
    Fields out;
    out.reserve(8); // moving short strings on growth would leave copies behind
    out.emplace_back(head);
    std::apply([&out](const auto &...f) { (put(out, f), ...); }, T::fields(value));
    return out;
}

// The value from the fields after `head`; nothing unless they are exactly its own.
template <class T>
std::optional<T> read(const Fields &in, std::string_view head)
{
    T value;
    constexpr std::size_t count = std::tuple_size_v<decltype(T::fields(value))>;
    if (in.size() != 1 + count || in[0] != head)
        return std::nullopt;
    bool ok = true;
    std::size_t at = 1;
    std::apply([&](auto &...f) { ((ok = ok && get(in[at++], f)), ...); }, T::fields(value));
    return ok ? std::optional<T>(std::move(value)) : std::nullopt;
}
} // namespace field

// A request's whole frame; the fields that held it are wiped.
template <class Request>
std::string encode(const Request &request)
{
    Fields fields = field::list(Request::kOp, request);
    std::string frame = encode(fields);
    wipe(fields);
    return frame;
}

// A request read as the one its operation names; nothing when it is another
// or its fields are not exactly its own.
template <class Request>
std::optional<Request> decodeRequest(const Fields &fields)
{
    return field::read<Request>(fields, Request::kOp);
}

// The fields of a reply that went well, and of a refusal.
template <class Reply>
Fields ok(const Reply &reply)
{
    return field::list("ok", reply);
}

inline Fields refusal(const ProviderError &e) { return {"error", utf8(e.message), utf8(e.exception)}; }

// A reply as its program sent it: what was asked, the program's refusal, or
// neither (it answered with something else).
template <class Reply>
struct Answer {
    std::optional<Reply> reply;
    std::optional<ProviderError> refusal;
};

template <class Reply>
Answer<Reply> decodeReply(const Fields &fields)
{
    Answer<Reply> a;
    a.reply = field::read<Reply>(fields, "ok");
    if (!a.reply && fields.size() == 3 && fields[0] == "error")
        a.refusal = ProviderError{text(fields[1]), text(fields[2])};
    return a;
}

} // namespace signer_frames
