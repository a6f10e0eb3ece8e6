/*
 * Calls the cryptographic provider through a replaceable channel and turns its JSON replies into
 * typed results. Each public call starts a private coroutine that sends a map of arguments and
 * checks the reply before taking values from it. Those coroutines report trouble by throwing; the
 * public call hands the running task to _invokeWithExceptionHandler, which makes a Failure of
 * anything derived from std::exception. The channel slot is shared state, and a call reads it
 * once, at its start.
 */
#include "quorvit/native/native.h"

#include "json_models/json_reader.h"
#include "quorvit/providers/openssl_provider.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<MethodChannel> &channelSlot()
{
    static std::shared_ptr<MethodChannel> channel = std::make_shared<ProviderChannel>();
    return channel;
}

std::shared_ptr<JsonDocument> decodeReply(const QVariant &reply)
{
    // The type is compared exactly: QVariant would otherwise turn a bool reply into the text
    // "true" and hide the mismatch until parsing.
    if (!reply.isValid() || reply.typeId() != QMetaType::QString)
        throw std::runtime_error("The provider sent no text reply");
    auto doc = JsonDocument::parse(reply.toString().toUtf8());
    if (!doc->ok() || !doc->root().isObject())
        throw std::runtime_error("The provider reply is not a JSON object");
    return doc;
}

// A false is a refusal that the caller passes to throwRefusal; a missing or non-bool value is a
// malformed reply and throws at once.
bool successOf(const JsonValue &root)
{
    const JsonValue s = root["success"];
    if (!s.isBool())
        throw std::runtime_error("\"success\" is not a bool");
    return s.boolean();
}

QString requireText(const JsonValue &root, std::string_view key)
{
    const JsonValue v = root[key];
    if (!v.isString())
        throw std::runtime_error("\"" + std::string(key) + "\" is not a text");
    return v.string();
}

// Throws ApiResponseException when the refusal is well formed. A missing "message" stays nullopt,
// which the handler turns into an empty text; an "exception" that is not a text is passed on as
// its raw JSON.
[[noreturn]] void throwRefusal(const JsonValue &root)
{
    const JsonValue m = root["message"];
    std::optional<QString> message;
    if (m.isString())
        message = m.string();
    else if (!m.isAbsent())
        throw std::runtime_error("\"message\" is not a text");
    const JsonValue e = root["exception"];
    QString details = u"null"_s;
    if (e.isString())
        details = e.string();
    else if (!e.isAbsent())
        details = QString::fromUtf8(e.raw());
    throw ApiResponseException(message, details);
}

// A reply's text as the "message" argument: the slice itself, which the
// provider reads where it stands; any other channel reads it as a text.
QVariant messageArgument(const RawJsonText &message)
{
    // The static registers the converter once, on first use; without it QVariant::toString() in
    // another channel gives an empty text for a RawJsonText.
    static const bool readsAsText = QMetaType::registerConverter<RawJsonText, QString>(&RawJsonText::toString);
    Q_UNUSED(readsAsText);
    return message.isSlice() ? QVariant::fromValue(message) : QVariant(message.toString());
}

} // namespace

MethodChannel &Native::channel() { return *channelSlot(); }

// Null puts a fresh ProviderChannel back, so the slot is never empty and callers need no check.
void Native::setChannel(std::shared_ptr<MethodChannel> channel)
{
    channelSlot() = channel ? std::move(channel) : std::make_shared<ProviderChannel>();
}

QCoro::Task<> Native::initCSPCall()
{
    // This copy of the pointer keeps the channel alive across the co_await, even if setChannel
    // replaces it meanwhile.
    std::shared_ptr<MethodChannel> ch = channelSlot();
    const QString method = u"initCSP"_s;
    QVariantMap none;
    const QVariant reply = co_await ch->invokeMethod(method, std::move(none));
    if (!reply.isValid())
        throw std::runtime_error("The provider sent no reply");
    // A false reply carries its own message to the user, while the missing reply above gets the
    // general one that initCSP supplies.
    if (reply.typeId() != QMetaType::Bool || !reply.toBool())
        throw ApiResponseException(u"Не удалось инициализировать провайдер"_s, u"Неизвестная ошибка"_s);
}

QCoro::Task<Result<>> Native::initCSP()
{
    // QCoro tasks start at once, so the call is already running here. What it throws is stored in
    // the task and comes out at the co_await inside the handler's try block.
    QCoro::Task<> call = initCSPCall();
    QString failed = u"Ошибка при инициализации провайдера"_s;
    co_return co_await _invokeWithExceptionHandler(std::move(call), std::move(failed));
}

QCoro::Task<Certificate> Native::addCertificateCall(QString filePath, QString password)
{
    std::shared_ptr<MethodChannel> ch = channelSlot();
    QVariantMap args{{u"path"_s, filePath}, {u"password"_s, password}};
    const QString method = u"addCertificate"_s;
    const QVariant reply = co_await ch->invokeMethod(method, std::move(args));
    const auto doc = decodeReply(reply);
    const JsonValue root = doc->root();
    if (!successOf(root))
        throwRefusal(root);
    Certificate certificate = Certificate::fromBase64(root);
    const QString folder = OpenSslProvider::certificatesFolder();
    // The file is named after the uuid because OpenSslProvider::containerPath rebuilds the same
    // path from it for digest and sign.
    const QString target = folder + QLatin1Char('/') + certificate.uuid + u".pfx"_s;
    // Futures are kept in locals: temporaries inside co_await expressions are not safe with GCC 12.
    QFuture<bool> copy = QtConcurrent::run(
        [filePath, folder, target] { return QDir().mkpath(folder) && QFile::copy(filePath, target); });
    const bool copied = co_await copy;
    // QFile::copy does not overwrite, so a file already kept under this uuid also ends here,
    // though the provider accepted the certificate.
    if (!copied)
        throw std::runtime_error("Could not copy the PFX file to the certificates folder");
    co_return certificate;
}

QCoro::Task<Result<Certificate>> Native::addCertificate(QString filePath, QString password)
{
    QCoro::Task<Certificate> call = addCertificateCall(std::move(filePath), std::move(password));
    QString failed = u"Не удалось добавить сертификат в хранилище"_s;
    co_return co_await _invokeWithExceptionHandler(std::move(call), std::move(failed));
}

QCoro::Task<DigestResult> Native::digestCall(QString uuid, QString password, QVariant message)
{
    std::shared_ptr<MethodChannel> ch = channelSlot();
    QVariantMap args{{u"certificateUUID"_s, uuid}, {u"password"_s, password}, {u"message"_s, message}};
    const QString method = u"digest"_s;
    const QVariant reply = co_await ch->invokeMethod(method, std::move(args));
    const auto doc = decodeReply(reply);
    const JsonValue root = doc->root();
    // Refusals are sorted out first: the provider's carry no digest fields, and the checks below
    // would report them as malformed.
    if (!successOf(root))
        throwRefusal(root);
    requireText(root, "message");
    requireText(root, "digestAlgorithm");
    QString digest = requireText(root, "digest");
    digest.remove(QLatin1Char('\n'));
    co_return DigestResult{digest};
}

QCoro::Task<Result<DigestResult>> Native::digest(Certificate certificate, QString password, QString message)
{
    QCoro::Task<DigestResult> call = digestCall(certificate.uuid, std::move(password), QVariant(std::move(message)));
    QString failed = u"Не удалось получить Digest"_s;
    co_return co_await _invokeWithExceptionHandler(std::move(call), std::move(failed));
}

QCoro::Task<Result<DigestResult>> Native::digest(Certificate certificate, QString password, RawJsonText message)
{
    QCoro::Task<DigestResult> call = digestCall(certificate.uuid, std::move(password), messageArgument(message));
    QString failed = u"Не удалось получить Digest"_s;
    co_return co_await _invokeWithExceptionHandler(std::move(call), std::move(failed));
}

QCoro::Task<SignResult> Native::signCall(Certificate certificate, QString password, QString digest)
{
    std::shared_ptr<MethodChannel> ch = channelSlot();
    QVariantMap args{{u"certificateUUID"_s, certificate.uuid}, {u"password"_s, password}, {u"digest"_s, digest}};
    const QString method = u"sign"_s;
    const QVariant reply = co_await ch->invokeMethod(method, std::move(args));
    const auto doc = decodeReply(reply);
    const JsonValue root = doc->root();
    // Read before "success", so a refusal must carry a "signature" text too; the provider's
    // failureReply adds that key for sign.
    const QString signature = requireText(root, "signature");
    if (!successOf(root))
        throwRefusal(root);
    const QString replyDigest = requireText(root, "digest");
    const QString algorithm = requireText(root, "signatureAlgorithm");
    co_return SignResult(std::move(certificate), replyDigest, signature, algorithm);
}

QCoro::Task<Result<SignResult>> Native::sign(Certificate certificate, QString password, QString digest)
{
    QCoro::Task<SignResult> call = signCall(std::move(certificate), std::move(password), std::move(digest));
    QString failed = u"Не удалось выполнить подпись"_s;
    co_return co_await _invokeWithExceptionHandler(std::move(call), std::move(failed));
}
