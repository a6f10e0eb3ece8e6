// A stand-in for lk-gost-signer that misbehaves as its test tells it, through
// LK_FAKE_SIGNER (read at start):
//   answer            answers every request at once (the default)
//   exit-at-start=N   exits with code N before reading anything
//   refuse-init       refuses "init" as a program without its engine does
//   exit-on=OP        reads an OP request and exits without a reply
//   exit-after=OP     answers OP, then exits
//   cut-on=OP         sends half of its reply to OP, then exits
//   trickle-on=OP:MS  sends its reply to OP one byte every MS milliseconds
//   reply-on=OP:F|F…  answers OP with the fields given, "|" between them
// Each request's operation is appended to the file LK_FAKE_SIGNER_LOG names,
// with the process id, before the program acts on it. It reads and writes
// the frames on its own, byte by byte as the format says, so that the
// client's reading of them is what is tested.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

bool readAll(char *out, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(STDIN_FILENO, out, size);
        if (n <= 0)
            return false;
        out += n;
        size -= std::size_t(n);
    }
    return true;
}

bool readRequest(Fields &fields)
{
    std::uint32_t size = 0;
    if (!readAll(reinterpret_cast<char *>(&size), sizeof size) || size > (1u << 20))
        return false;
    std::string body(size, '\0');
    if (!readAll(body.data(), size))
        return false;
    fields.clear();
    for (std::size_t at = 0; at + sizeof size <= body.size();) {
        std::uint32_t n = 0;
        std::memcpy(&n, body.data() + at, sizeof n);
        at += sizeof n;
        if (n > body.size() - at)
            return false;
        fields.emplace_back(body.substr(at, n));
        at += n;
    }
    return true;
}

void appendLength(std::string &out, std::size_t n)
{
    const std::uint32_t v = std::uint32_t(n);
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

std::string frame(const Fields &fields)
{
    std::string body;
    for (const std::string &f : fields) {
        appendLength(body, f.size());
        body += f;
    }
    std::string out;
    appendLength(out, body.size());
    return out + body;
}

void write(const std::string &bytes)
{
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
}

void log(const std::string &op)
{
    const char *path = std::getenv("LK_FAKE_SIGNER_LOG");
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = std::to_string(::getpid()) + ' ' + op + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

Fields replyTo(const std::string &op, bool refuseInit)
{
    if (op == "init")
        return refuseInit ? Fields{"error", "Модуль ГОСТ не найден", ""} : Fields{"ok"};
    if (op == "count")
        return {"ok", "0"};
    if (op == "drop")
        return {};
    if (op == "kind")
        return {"ok", "md_gost12_256", "1.2.643.7.1.1.3.2"};
    if (op == "sign")
        return {"ok", "fake signature", "1.2.643.7.1.1.3.2"};
    return {"error", "Не удалось выполнить запрос", "Неизвестный запрос"};
}

} // namespace

int main()
{
    const char *env = std::getenv("LK_FAKE_SIGNER");
    const std::string mode = env ? env : "answer";
    const std::string kind = mode.substr(0, mode.find('='));
    const std::string arg = mode.find('=') == std::string::npos ? std::string() : mode.substr(mode.find('=') + 1);
    if (kind == "exit-at-start")
        return std::atoi(arg.c_str());
    const std::string on = arg.substr(0, arg.find(':'));
    const int pause = arg.find(':') == std::string::npos ? 0 : std::atoi(arg.c_str() + arg.find(':') + 1);
    for (Fields request; readRequest(request);) {
        const std::string op = request.empty() ? std::string() : request[0];
        log(op);
        const Fields reply = replyTo(op, kind == "refuse-init");
        if (reply.empty())
            continue;
        const std::string bytes = frame(reply);
        if (op != on || kind == "answer") {
            write(bytes);
        } else if (kind == "exit-on") {
            return 0;
        } else if (kind == "exit-after") {
            write(bytes);
            return 0;
        } else if (kind == "cut-on") {
            write(bytes.substr(0, bytes.size() / 2));
            return 0;
        } else if (kind == "reply-on") {
            Fields fields;
            const std::string given = arg.substr(arg.find(':') + 1);
            for (std::size_t at = 0, bar = 0; bar != std::string::npos; at = bar + 1) {
                bar = given.find('|', at);
                fields.push_back(given.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            }
            write(frame(fields));
        } else if (kind == "trickle-on") {
            for (const char c : bytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                write(std::string(1, c));
            }
        }
    }
    return 0;
}
