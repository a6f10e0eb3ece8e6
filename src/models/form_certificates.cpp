// The certificate commands: the list of stored certificates, the detached CMS
// signature of the server's data and the server's certificate table.

#include "models/form_certificates.h"

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/document_title_model.h"
#include "json_models/json_reader.h"
#include "json_models/json_writer.h"
#include "models/form_data_sets.h"
#include "models/form_hooks.h"
#include "models/numbers.h"
#include "models/page_host.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/core/sign_request.h"
#include "quorvit/native/native.h"
#include "quorvit/utils/secret_text.h"

#include <QWidget>
#include <QDateTime>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Text of the failures returned when the model was destroyed during a wait. The methods below take
// a QPointer to themselves before their first co_await and test it after a wait, before touching a
// member again; a new co_await needs the same test, or the code after it may run on a deleted
// object.
const QString kGone = QStringLiteral("model gone");

// A stored date-time entry ("yyyy-MM-dd HH:mm:ss.zzzZ", UTC) as "dd.MM.yyyy";
// "" when it cannot be read. Date and time are read apart and joined in UTC:
// read as local time, an hour that a clock change skips would not exist.
QString dayText(const QString &stored)
{
    // The size is tested first, so at(10) is in range. The 24 characters are 10 of date, a blank,
    // 12 of time and "Z": "2024-03-31 02:30:00.000Z" gives "31.03.2024", and an empty entry gives
    // "".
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
    // Works on the by-value copy and swaps one character for one, so "a;b" becomes "a b" and the
    // length stays.
    for (QChar &c : text) {
        if (c == u';' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

// What the user reads of a provider's failure: its message, then its details unless there are none.
QString failureText(const Failure &failure)
{
    QString text = failure.message;
    // Details that read "null" count as none. The line break is added between two texts, so a
    // failure with details alone does not start with an empty line.
    if (!failure.details.isEmpty() && failure.details != u"null")
        text += (text.isEmpty() ? QString() : u"\n"_s) + failure.details;
    return text;
}

// The kept instance of the signing package, made when there is none yet.
QCoro::Task<std::shared_ptr<Quorvit>> keptInstance(QPointer<FormCertificates> model)
{
    if (model && model->crypt)
        co_return model->crypt;
    std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
    // The model may have gone during the wait. The instance is then not kept but still returned,
    // and the caller tests for the model itself.
    if (model)
        model->crypt = quorvit;
    co_return quorvit;
}

// Logs a failure of a certificate command and tells the user; the message
// opens on the command's context.
void reportFailure(FormSession *session, const char *what, const Failure &failure, QWidget *context = nullptr)
{
    // Logged before the session is looked at, so a failure without a session still leaves a trace.
    logger().e(QLatin1StringView(what) + u": "_s + failure.message + u' ' + failure.details);
    if (session)
        session->showError(failureText(failure), context);
}

// Overwrites the password on every way out of a scope.
struct WipeOnExit {
    // A reference, so the password must outlive this object: declare the guard after the string it
    // wipes.
    QString &password;
    ~WipeOnExit() { wipeText(password); }
};

} // namespace

FormCertificates::FormCertificates(FormSession &session, FormInterpreter &interpreter, FormDataSets &dataSets,
                                   QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter), m_dataSets(dataSets)
{}

FormCertificates::~FormCertificates() = default;

void FormCertificates::clearCertificates()
{
    // The two lists run in parallel: certificateRecords[i] is the index of the table record that
    // certificates[i] matched. They must be cleared and filled together.
    certificates.clear();
    certificateRecords.clear();
}

void FormCertificates::installCertificateServices(PasswordPrompt passwordDialog)
{
    // The functions are stored with the interpreter and can be called after this object is
    // deleted, so they hold a QPointer and answer Gone instead of using a dead pointer.
    QPointer<FormCertificates> self(this);
    FormServices &services = m_interpreter.services();
    services.certificateList = [self](QWidget *) -> QCoro::Task<Result<QString>> {
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        co_return co_await self->getCertificateList();
    };
    services.signStream = [self, passwordDialog](QWidget *context, const QString &serial,
                                                 const RawJsonText &rcdata) -> QCoro::Task<Result<QString>> {
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        co_return co_await self->clientSignStream(context, serial, rcdata, passwordDialog);
    };
    services.loadCertificateTable = [self](const QString &path) -> QCoro::Task<Result<>> {
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        // postHandleTableCertificate only logs its failures, so the user is told here. The failure
        // is still returned, which lets commandShowDataSet leave the table marked as not loaded.
        const Result<> loaded = co_await self->loadCertificateTable(path);
        if (!loaded && self)
            self->m_session.showError(u"Не удалось загрузить таблицу сертификатов"_s);
        co_return loaded;
    };
}

QCoro::Task<Result<QString>> FormCertificates::getCertificateList()
{
    QPointer<FormCertificates> self(this);
    // Asks for the instance anew and replaces the kept one, where keptInstance would reuse it;
    // later signing takes the one stored here.
    std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    crypt = quorvit;
    const Result<> started = co_await Native::initCSP();
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // The store is not read unless the provider started. The user is told here, so
    // commandGetCertificateList passes the failure on without a second message.
    if (!started) {
        reportFailure(&m_session, "GetCertificateList", started.failureOf());
        co_return started.failureOf();
    }
    const QList<Certificate> stored = co_await quorvit->getCertificates();
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    QStringList lines;
    for (const Certificate &c : stored) {
        // Five columns: serial, state, alias, valid from, valid to. Serial "01ab" with alias
        // "Test;1" gives "01AB;Установлен;Test 1;05.02.2024;05.02.2025". The serial is upper-cased
        // because clientSignStream compares in upper case; a date that cannot be read leaves its
        // column empty.
        lines << lineField(c.serialNumber.toUpper()) + u";Установлен;"_s + lineField(c.alias) + u';' +
                     dayText(c.parameter(u"validFromDate"_s)) + u';' + dayText(c.parameter(u"validToDate"_s));
    }
    // An empty store gives an empty string and still counts as success; commandGetCertificateList
    // turns it into an empty answer.
    co_return lines.join(u'\n');
}

QCoro::Task<Result<QString>> FormCertificates::clientSignStream(QWidget *context, QString serial, RawJsonText rcdata,
                                                                PasswordPrompt passwordDialog)
{
    QPointer<FormCertificates> self(this);
    // The widget can be closed while the store is read or the password is typed, so the raw
    // pointer is not used after this line.
    QPointer<QWidget> ctx(context);
    std::shared_ptr<Quorvit> quorvit = co_await keptInstance(self);
    // The local shared pointer keeps the package alive through this wait, and nothing of the model
    // is touched between the two waits, so one test after both is enough.
    const QList<Certificate> stored = co_await quorvit->getCertificates();
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    std::optional<Certificate> picked;
    for (const Certificate &c : stored) {
        // Only the stored serial is upper-cased, so the one passed in must be in upper case
        // already. There is no break: if several certificates share the serial, the last one is
        // signed with.
        if (c.serialNumber.toUpper() == serial)
            picked = c;
    }
    if (!picked) {
        const QString noSuch = u"Серийный номер сертификата не совпадает!"_s;
        m_session.showError(noSuch, ctx);
        co_return Failure{noSuch};
    }
    std::optional<QString> password;
    // Without a dialog the password stays unset and the command ends as Cancelled, just as when
    // the dialog returns nothing. An empty string is a password that was given and goes on to
    // signing.
    if (passwordDialog) {
        QWidget *asking = m_session.contextOr(ctx.data());
        password = co_await passwordDialog(asking);
    }
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    if (!password) {
        const QString noPassword = u"Пароль не задан"_s;
        m_session.showError(noPassword, ctx);
        co_return Failure{FailureKind::Cancelled, noPassword};
    }
    // Declared after the password, so it is destroyed first and wipes the text while it still
    // exists, also when the model has gone during signing. The optional must not be reset or
    // reassigned from here on.
    const WipeOnExit wipe{*password};
    Result<QString> signedData = co_await signDetachedCms(*picked, *password, rcdata);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Reported here, so commandClientSignStream shows nothing more for a failure.
    if (!signedData)
        reportFailure(&m_session, "ClientSignStream", signedData.failureOf(), ctx);
    co_return signedData;
}

QCoro::Task<Result<qint64>> FormCertificates::postHandleTableCertificate(QString path, QString command, qint64 count)
{
    QPointer<FormCertificates> self(this);
    // For getRecords the count is written as a bare number and "first" as a string: 12 gives
    // {"command":"getRecords","first":"0","count":12}. Any other command is sent alone and count
    // is ignored.
    const QByteArray body = command == u"getRecords" ? QByteArray(R"({"command":"getRecords","first":"0","count":)") +
                                                           QByteArray::number(count) + '}'
                                                     : OrderedJsonObject().add(u"command", command).bytes();
    const FormSession::Headers own{{QByteArrayLiteral("Path"), path.toUtf8()},
                                   {QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")}};
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/HandleTable?");
    const FormSession::Headers headers = m_session.requestHeaders(own);
    const FormSession::Reply reply = co_await m_session.send(method, pathAndQuery, headers, body);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Logs the reason, makes it the session's last reply and returns it as the failure. It uses
    // this, so call it only after self has been tested since the latest wait.
    auto failed = [this](const QString &why, FailureKind kind = FailureKind::Failed) {
        logger().e(u"HandleTable (certificates): "_s + why);
        m_session.setLastReply(why);
        return Failure{kind, why};
    };
    // The kind of the send failure is kept; the later failures of the reply's content use the
    // default, Failed.
    if (!reply.ok())
        co_return failed(reply.drawerText(), reply.failureOf().kind);
    m_session.setLastReply(ReplyText::headOf(reply->body));
    const auto doc = JsonDocument::parse(reply->body);
    if (!doc->ok() || !doc->root().isObject())
        co_return failed(doc->ok() ? u"the reply is not an object"_s : doc->error());
    const JsonValue root = doc->root();
    const QString countText = root.text("RecordCount", u"0"_s);
    // A missing "RecordCount" reads as "0" and is no failure. The document is asked for errors
    // again because reading a value can record one after a successful parse.
    const std::optional<qint64> recordCount = doc->ok() ? parseWhole(countText) : std::nullopt;
    if (!recordCount)
        co_return failed(doc->ok() ? u"\"RecordCount\" is not a whole number: "_s + countText : doc->error());
    // Decided by the command named in the reply, not by the one sent. A reply naming another
    // command skips the matching and just gives its count.
    if (root.stringViewAt("command") == "getRecords") {
        std::shared_ptr<Quorvit> quorvit = co_await keptInstance(self);
        const QList<Certificate> stored = co_await quorvit->getCertificates();
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        const JsonValue setValue = root["RecordSet"];
        if (!setValue.isObject())
            co_return failed(u"\"RecordSet\" is missing"_s);
        const RecordSet set = RecordSet::fromJson(setValue);
        if (!doc->ok())
            co_return failed(doc->error());
        for (qsizetype i = 0; i < set.records.size(); ++i) {
            const Records &record = set.records.at(i);
            // Matches from earlier records are in the lists already, so listeners are notified
            // before the failure is returned.
            if (record.data.isEmpty()) {
                emit changed();
                co_return failed(u"a record without \"Data\""_s);
            }
            // The serial is what stands before the first ";" of the record's first cell:
            // "01AB;x;y" gives "01AB".
            const QString first = record.data.first().text.section(u';', 0, 0);
            for (const Certificate &c : stored) {
                if (c.serialNumber.toUpper() == first) {
                    certificates.append(c);
                    // Records without a stored certificate are skipped, so positions in the two
                    // numberings differ: if records 0 and 2 of three match, a list that was empty
                    // holds 0 and 2.
                    certificateRecords.append(int(i));
                }
            }
        }
    }
    emit changed();
    // The server's count, not the number of matched certificates; loadCertificateTable asks for
    // that many records next.
    co_return *recordCount;
}

QCoro::Task<Result<>> FormCertificates::loadCertificateTable(QString path)
{
    QPointer<FormCertificates> self(this);
    const QString getFields = u"getFields"_s;
    // The first request is made for its count, which the getRecords request below passes back. The
    // 0 is not sent.
    const Result<qint64> count = co_await postHandleTableCertificate(path, getFields, 0);
    if (!count)
        co_return count.failureOf();
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // The layout is asked for as the server expects; the table does not depend on it.
    co_await m_dataSets.getTableLayout(path);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    const QString getRecords = u"getRecords"_s;
    const Result<qint64> records = co_await postHandleTableCertificate(path, getRecords, *count);
    if (!records)
        co_return records.failureOf();
    co_return Result<>{};
}

QCoro::Task<Result<>> FormCertificates::commandShowDataSet(const Params &p, QString rid, QPointer<QWidget> ctx)
{
    QPointer<FormCertificates> self(this);
    FormScreens &screens = m_interpreter.screens();
    FormServices &services = m_interpreter.services();
    // Both functions are needed: a sheet without a loader would stay unfilled. The request is
    // answered empty so that rid does not stay open.
    if (!screens.showSignBottomSheet || !services.loadCertificateTable) {
        unbound("certificate choice");
        m_interpreter.emptyRequest(ctx, rid);
        co_return Result<>{};
    }
    // The sheet opens before the table is loaded and is handed rid; from here on this method sends
    // no answer itself.
    screens.showSignBottomSheet(m_session.contextOr(ctx), rid);
    certificatesLoaded = false;
    const Result<> loaded = co_await services.loadCertificateTable(p.path);
    if (!self)
        co_return Result<>{};
    // A table that did not load is not shown as complete.
    if (!loaded)
        co_return Failure{QStringLiteral("таблица сертификатов не загружена")};
    // Set only after both table requests have succeeded, then announced, because the notification
    // sent while the records were read came before the flag changed.
    certificatesLoaded = true;
    emit changed();
    co_return Result<>{};
}

QCoro::Task<Result<>> FormCertificates::commandGetCertificateList(const ButtonModel &, const Params &, QString rid,
                                                                  QPointer<QWidget> ctx)
{
    QPointer<FormCertificates> self(this);
    // Old matches are dropped before the wait, so they cannot be taken for the result of this
    // request while the list is being read.
    clearCertificates();
    certificateMode = true;
    QString lines;
    FormServices &services = m_interpreter.services();
    if (services.certificateList) {
        QWidget *shown = m_session.contextOr(ctx);
        const Result<QString> listed = co_await services.certificateList(shown);
        if (!self)
            co_return Result<>{};
        // The provider or the store failed and the user has been told: the
        // command ends unanswered, not as an empty list.
        if (!listed)
            co_return Failure{QStringLiteral("список сертификатов не получен: провайдер подписи не готов")};
        lines = listed.value();
    } else {
        unbound("GetCertificateList");
    }
    // The resume request is not awaited because nothing here depends on its end, unlike in
    // commandClientSignStream, which closes a sheet afterwards.
    if (!lines.isEmpty())
        m_interpreter.postResumeRequest(lines, QStringLiteral("Res"), rid, QString(), ctx);
    else
        m_interpreter.emptyRequest(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormCertificates::commandClientSignStream(const ButtonModel &reply, const Params &p, QString rid,
                                                                QPointer<QWidget> ctx)
{
    QPointer<FormCertificates> self(this);
    std::optional<QString> signedData;
    FormServices &services = m_interpreter.services();
    if (services.signStream) {
        QWidget *shown = m_session.contextOr(ctx);
        const Result<QString> made = co_await services.signStream(shown, p.serial, reply.rcdata);
        if (!self)
            co_return Result<>{};
        // Refused or failed: the user has been told, the server program hears nothing signed.
        if (made)
            signedData = made.value();
    } else {
        unbound("ClientSignStream");
    }
    // A refused password, a failed signature and an unbound service all arrive here without a
    // value and are answered empty, whereas a failed list in commandGetCertificateList ends
    // unanswered.
    if (signedData) {
        const QString key = QStringLiteral("RCDATA");
        const QString noRecord;
        // Awaited, so the sheet stays open until the request has ended.
        co_await m_interpreter.postResumeRequest(*signedData, key, rid, noRecord, ctx);
        if (!self)
            co_return Result<>{};
        // Signed from the notification sheet (or the choice sheet over it): the sheet closes.
        for (QWidget *w = ctx.data(); w; w = w->parentWidget()) {
            // Climbs from the command's widget through its parents to the nearest sheet of this
            // name. If the widget has gone, ctx is null and the loop does not run.
            if (w->objectName() == u"NotificationDialog") {
                if (PageHost *host = m_session.pageHost())
                    host->closePage(w);
                // Leaves the loop at once, since w may no longer exist after closePage and its
                // parent must not be asked for.
                break;
            }
        }
    } else {
        m_interpreter.emptyRequest(ctx, rid);
    }
    co_return Result<>{};
}
