// libFuzzer target: a reply's "RCDATA" kept as a slice of the reply bytes and
// decoded by the streaming Base64 reader piece by piece, against the same
// reader over the whole text at once. Bytes that are no JSON object become
// the value of "RCDATA".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "json_models/button_model.h"
#include "quorvit/providers/base64_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith('{'))
        bytes = R"({"RCDATA":")" + bytes + R"("})";
    const auto r = decodeReply(bytes);
    if (!r.ok())
        return 0;
    QByteArray pieces;
    const bool piecesOk = base64_reader::decodeBase64Blocks(r->rcdata, [&](const unsigned char *d, size_t n) {
        pieces.append(reinterpret_cast<const char *>(d), qsizetype(n));
    });
    QByteArray whole;
    const bool wholeOk = base64_reader::decodeBase64Blocks(r->rcdata.toString(), [&](const unsigned char *d, size_t n) {
        whole.append(reinterpret_cast<const char *>(d), qsizetype(n));
    });
    if (piecesOk != wholeOk || (piecesOk && pieces != whole))
        std::abort();
    // What decodes is standard Base64 with line breaks between.
    if (piecesOk) {
        QString text = r->rcdata.toString();
        text.remove(u'\n').remove(u'\r');
        if (QByteArray::fromBase64(text.toLatin1()) != pieces)
            std::abort();
    }
    return 0;
}
