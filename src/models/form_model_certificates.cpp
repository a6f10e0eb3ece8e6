// The certificate commands: the list of stored certificates, the detached CMS
// signature of the server's data and the server's certificate table.

#include "data_parsers/logger.h"
#include "json_models/document_title_model.h"
#include "json_models/json_reader.h"
#include "json_models/json_writer.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/native/native.h"
#include "quorvit/utils/secret_text.h"

#include <QDateTime>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// A stored date-time entry ("yyyy-MM-dd HH:mm:ss.zzzZ", UTC) as "dd.MM.yyyy";
// "" when it cannot be read. Date and time are read apart and joined in UTC:
// read as local time, an hour that a clock change skips would not exist.
QString dayText(const QString &stored)
{
    // The expected text is 24 characters: the date at 0 to 9, a blank at 10, the time at 11 to 22
    // and the Z at 23. Testing the length first keeps at(10) in range. "2024-03-05 09:07:01.250Z"
    // gives "05.03.2024".
    if (stored.size() != 24 || stored.at(10) != u' ' || !stored.endsWith(u'Z'))
        return QString();
    const QDate day = QDate::fromString(stored.left(10), u"yyyy-MM-dd"_s);
    const QTime time = QTime::fromString(stored.mid(11, 12), u"HH:mm:ss.zzz"_s);
    if (!day.isValid() || !time.isValid())
        return QString();
    return QDateTime(day, time, Qt::UTC).toString(u"dd.MM.yyyy"_s);
}

// A field of a certificate line: ";" would shift the columns and a line break
// would start another certificate, so each becomes a blank.
QString lineField(QString text)
{
    // Each character is replaced one for one, so the length stays the same and a CR LF pair turns
    // into two blanks.
    for (QChar &c : text) {
        if (c == u';' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

QString failureText(const ApiResponseException &e)
{
    // Message and exception are joined by a line break when both are there. The literal text
    // "null" counts as no exception, and with neither part the result is empty.
    QString text = e.message.value_or(QString());
    if (!e.exception.isEmpty() && e.exception != u"null")
        text += (text.isEmpty() ? QString() : u"\n"_s) + e.exception;
    return text;
}

// The kept instance of the signing package, made when there is none yet.
QCoro::Task<std::shared_ptr<Quorvit>> keptInstance(QPointer<FormModel> model)
{
    if (model && model->crypt)
        co_return model->crypt;
    // The model may be destroyed during this wait, so it is tested again before the instance is
    // stored. The caller receives the instance either way.
    std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
    if (model)
        model->crypt = quorvit;
    co_return quorvit;
}

// Logs a failure of a certificate command and tells the user; the message
// opens on the command's context.
void reportFailure(FormModel *model, const char *what, const std::exception_ptr &error, const QString &otherwise,
                   QWidget *context = nullptr)
{
    QString logged;
    QString shown = otherwise;
    // Rethrowing sorts the stored exception by type. Just an ApiResponseException replaces the
    // caller's text with its own; other failures keep the given text on screen and put their
    // detail in the log. The log line is written even when the model is already gone.
    try {
        std::rethrow_exception(error);
    } catch (const ApiResponseException &e) {
        logged = e.toString();
        shown = failureText(e);
    } catch (const std::exception &e) {
        logged = QString::fromUtf8(e.what());
    } catch (...) {
        logged = u"unknown failure"_s;
    }
    logger().e(QLatin1StringView(what) + u": "_s + logged);
    if (model)
        model->showError(shown, context);
}

// Overwrites the password on every way out of a scope.
struct WipeOnExit {
    // This is a reference, so the guard must be declared after the string it wipes: locals are
    // destroyed in reverse order, and the string then still exists when the destructor runs.
    QString &password;
    ~WipeOnExit() { wipeText(password); }
};

} // namespace

void FormModel::installCertificateServices(PasswordPrompt passwordDialog)
{
    // The callbacks hold a guarded pointer instead of this, so one called after the model's end
    // answers nullopt or false without touching it.
    QPointer<FormModel> self(this);
    m_services.certificateList = [self](QWidget *) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->getCertificateList();
    };
    m_services.signStream = [self, passwordDialog](QWidget *context, const QString &serial,
                                                   const RawJsonText &rcdata) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->clientSignStream(context, serial, rcdata, passwordDialog);
    };
    m_services.loadCertificateTable = [self](const QString &path) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool loaded = co_await self->loadCertificateTable(path);
        if (!loaded && self)
            self->showError(u"Не удалось загрузить таблицу сертификатов"_s);
        co_return loaded;
    };
}

// Returns one line per stored certificate. An empty store gives an empty string, while nullopt
// means a failure, already reported, or a model destroyed during a wait.
QCoro::Task<std::optional<QString>> FormModel::getCertificateList()
{
    QPointer<FormModel> self(this);
    std::exception_ptr failure;
    try {
        std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
        if (!self)
            co_return std::nullopt;
        // Replaces whatever instance was kept before; later keptInstance calls reuse this one.
        crypt = quorvit;
        co_await Native::initCSP();
        const QList<Certificate> stored = co_await quorvit->getCertificates();
        if (!self)
            co_return std::nullopt;
        QStringList lines;
        for (const Certificate &c : stored) {
            // The line has five columns, for example "0A1F;Установлен;Name;05.03.2024;05.03.2025".
            // An unreadable date leaves its column empty, so the others keep their places.
            lines << lineField(c.serialNumber.toUpper()) + u";Установлен;"_s + lineField(c.alias) + u';' +
                         dayText(c.parameter(u"validFromDate"_s)) + u';' + dayText(c.parameter(u"validToDate"_s));
        }
        co_return lines.join(u'\n');
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(self, "GetCertificateList", failure, u"Не удалось получить список сертификатов"_s);
    co_return std::nullopt;
}

// Picks the certificate by serial number, asks for the password, then builds the signature in
// native steps. nullopt covers every way out without a signature: no match, no password, an
// exception or a destroyed model.
QCoro::Task<std::optional<QString>> FormModel::clientSignStream(QWidget *context, QString serial, RawJsonText rcdata,
                                                                PasswordPrompt passwordDialog)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    std::exception_ptr failure;
    try {
        std::shared_ptr<Quorvit> quorvit = co_await keptInstance(self);
        const QList<Certificate> stored = co_await quorvit->getCertificates();
        if (!self)
            co_return std::nullopt;
        std::optional<Certificate> picked;
        for (const Certificate &c : stored) {
            // Only the stored number is upper-cased, so serial must arrive in upper case: a stored
            // "0a1f" matches "0A1F" but not "0a1f". With several matches the last one is taken.
            if (c.serialNumber.toUpper() == serial)
                picked = c;
        }
        if (!picked) {
            showError(u"Серийный номер сертификата не совпадает!"_s, ctx);
            co_return std::nullopt;
        }
        std::optional<QString> password;
        // Without a prompt function the password stays unset and ends in the same message as a
        // prompt that returned nothing. An empty string counts as a password and goes on.
        if (passwordDialog)
            password = co_await passwordDialog(ctx ? ctx.data() : navigatorContext());
        if (!self)
            co_return std::nullopt;
        if (!password) {
            showError(u"Пароль не задан"_s, ctx);
            co_return std::nullopt;
        }
        // Bound to the string inside the optional, this also wipes it when one of the native calls
        // below throws.
        const WipeOnExit wipe{*password};
        const Native::SignatureScope scope;
        const Certificate certificate = *picked;
        co_await Native::initCSP();
        // The order is fixed by CMS: the digests of the data and of the certificate go into the
        // signed attributes, and the signature is made over the digest of those attributes, not
        // over the data directly. So message() has to be read after both digests are in, and
        // attachSignature comes last, before encoding.
        const DigestResult d = co_await Native::digest(certificate, *password, rcdata);
        const DigestResult h = co_await Native::digest(certificate, *password, certificate.certificate);
        PKCS7 p(certificate, d.digest, h.digest);
        const QString m = p.signerInfo.signedAttribute.message();
        const DigestResult e = co_await Native::digest(certificate, *password, m);
        const SignResult s = co_await Native::sign(certificate, *password, e.digest);
        p.signerInfo.attachSignature(s.signature);
        co_return p.encoded();
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(self, "ClientSignStream", failure, u"Возникла ошибка при выполнении ЭП"_s, ctx);
    co_return std::nullopt;
}

// Sends one table command and returns the reply's "RecordCount", or nullopt on failure. A reply to
// "getRecords" also adds the matching stored certificates to the model.
QCoro::Task<std::optional<qint64>> FormModel::postHandleTableCertificate(QString path, QString command, qint64 count)
{
    QPointer<FormModel> self(this);
    // With count 25 the body is {"command":"getRecords","first":"0","count":25}. Other commands
    // send their name alone and ignore count.
    const QByteArray body = command == u"getRecords" ? QByteArray(R"({"command":"getRecords","first":"0","count":)") +
                                                           QByteArray::number(count) + '}'
                                                     : OrderedJsonObject().add(u"command", command).bytes();
    const Headers own{{QByteArrayLiteral("Path"), path.toUtf8()},
                      {QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")}};
    const Reply reply = co_await send(QByteArrayLiteral("POST"), QByteArrayLiteral("/mobile~programs/HandleTable?"),
                                      requestHeaders(own), body);
    if (!self)
        co_return std::nullopt;
    // Replaces lastReply with the reason, so after a failure the reply body is no longer there. It
    // captures this, so it may be called only after self has been tested following the latest
    // wait.
    auto failed = [this](const QString &why) {
        logger().e(u"HandleTable (certificates): "_s + why);
        lastReply = why;
    };
    if (!reply.ok) {
        failed(reply.error);
        co_return std::nullopt;
    }
    lastReply = QString::fromUtf8(reply.body);
    const auto doc = JsonDocument::parse(reply.body);
    if (!doc->ok() || !doc->root().isObject()) {
        failed(doc->ok() ? u"the reply is not an object"_s : doc->error());
        co_return std::nullopt;
    }
    const JsonValue root = doc->root();
    const QString countText = root.text("RecordCount", u"0"_s);
    // ok() is asked again after the read, and a document error takes precedence over the complaint
    // about the number.
    const std::optional<qint64> recordCount = doc->ok() ? parseWhole(countText) : std::nullopt;
    if (!recordCount) {
        failed(doc->ok() ? u"\"RecordCount\" is not a whole number: "_s + countText : doc->error());
        co_return std::nullopt;
    }
    // The reply's own "command" decides here, not the one that was sent.
    if (root.stringViewAt("command") == "getRecords") {
        std::shared_ptr<Quorvit> quorvit = co_await keptInstance(self);
        const QList<Certificate> stored = co_await quorvit->getCertificates();
        if (!self)
            co_return std::nullopt;
        const JsonValue setValue = root["RecordSet"];
        if (!setValue.isObject()) {
            failed(u"\"RecordSet\" is missing"_s);
            co_return std::nullopt;
        }
        const RecordSet set = RecordSet::fromJson(setValue);
        if (!doc->ok()) {
            failed(doc->error());
            co_return std::nullopt;
        }
        for (qsizetype i = 0; i < set.records.size(); ++i) {
            const Records &record = set.records.at(i);
            if (record.data.isEmpty()) {
                // Matches from earlier records are already in the lists, so listeners are told of
                // them before the call fails.
                emit changed();
                failed(u"a record without \"Data\""_s);
                co_return std::nullopt;
            }
            // The serial number is the text before the first ";" of the record's first cell:
            // "0A1F;Name" gives "0A1F".
            const QString first = record.data.first().text.section(u';', 0, 0);
            for (const Certificate &c : stored) {
                if (c.serialNumber.toUpper() == first) {
                    // Both lists grow together: entry n of certificateRecords is the position in
                    // this record set of certificate n. If records 0 and 2 match, 0 and 2 are
                    // appended.
                    certificates.append(c);
                    certificateRecords.append(int(i));
                }
            }
        }
    }
    emit changed();
    co_return recordCount;
}

QCoro::Task<bool> FormModel::loadCertificateTable(QString path)
{
    QPointer<FormModel> self(this);
    // "getFields" comes first because its record count, say 25, is the number of records that
    // "getRecords" then asks for. Failure of either request makes the result false.
    const std::optional<qint64> count = co_await postHandleTableCertificate(path, u"getFields"_s, 0);
    if (!self || !count)
        co_return false;
    // The layout is asked for as the server expects; the table does not depend on it.
    co_await m_dataSets.getTableLayout(path);
    if (!self)
        co_return false;
    const std::optional<qint64> records = co_await postHandleTableCertificate(path, u"getRecords"_s, *count);
    if (!self)
        co_return false;
    co_return records.has_value();
}
