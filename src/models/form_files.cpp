// Files from and to the server, external links, and the commands of the viewers and files.

#include "models/form_files.h"

#include <QWidget>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_writer.h"
#include "models/external_link.h"
#include "models/form_hooks.h"
#include "models/form_progress.h"
#include "models/http_factory/http_send.h"
#include "models/page_host.h"
#include "models/saved_files.h"
#include "models/session_identity.h"

namespace {

// The last path component with its extension: "/a/b.txt" gives "b.txt". The server and the
// messages get this name, not the local path.
QString baseName(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// The three references are kept and used unchecked, so session, interpreter and progress must
// outlive this object.
FormFiles::FormFiles(FormSession &session, FormInterpreter &interpreter, FormProgress &progress, QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter), m_progress(progress)
{}

// Writes data that came inside the reply to the local disk; nothing is sent. There is no co_await
// in it, so the object needs no lifetime check.
QCoro::Task<> FormFiles::fileUpload(ButtonModel reply)
{
    const QString folder = m_session.platform.folders ? m_session.platform.folders->downloads() : QString();
    if (folder.isEmpty()) {
        logger().e(QStringLiteral("configuration file: no Downloads folder"));
        co_return;
    }
    // Decoded before the disk is touched, so damaged data leaves an earlier file as it was.
    const auto bytes = decodeRcdata(reply.rcdata);
    if (!bytes) {
        logger().e(QStringLiteral("configuration file: RCDATA is not Base64"));
        m_session.showError(QStringLiteral("Файл настроек не сохранён: сервер прислал повреждённые данные"));
        co_return;
    }
    QDir().mkpath(folder);
    // Replaced whole, or the old one stays.
    QSaveFile file(folder + QStringLiteral("/example.cfg"));
    const Result<> written = writeWholeFile(file, *bytes);
    if (!written) {
        logger().e(QStringLiteral("configuration file: ") + written.error());
        m_session.showError(written.error());
        co_return;
    }
    logger().i(QStringLiteral("configuration file written: ") + file.fileName());
}

QCoro::Task<> FormFiles::openLink(QWidget *context, QString link)
{
    QPointer<FormFiles> self(this);
    QPointer<QWidget> ctx(context);
    // A refused address is only logged; the user sees neither a question nor an error.
    const auto url = externalLink(link);
    if (!url) {
        logger().i(QStringLiteral("link refused, not an http(s) address with a host: ") + link);
        co_return;
    }
    FormScreens &screens = m_interpreter.screens();
    // Without the question there is no consent, so the link is not opened at all.
    if (!screens.linkQuestion) {
        logger().i(QStringLiteral("link question: not available"));
        co_return;
    }
    QWidget *shown = m_session.contextOr(ctx);
    // The question shows the parsed address, the same one that goes to the browser, not the raw
    // text of the reply.
    const QString address = url->toString();
    const bool yes = co_await screens.linkQuestion(shown, address);
    // self is tested as well as the answer, because the object may go while the question is open
    // and m_session is used below.
    if (!self || !yes)
        co_return;
    std::shared_ptr<SystemBrowser> browser = m_session.platform.browser;
    // A platform without a browser and a browser that fails to open the address give the same
    // message.
    if (!browser || !browser->openUrl(*url))
        m_session.showError(QStringLiteral("Не получилось перейти по ссылке"), ctx);
}

QCoro::Task<> FormFiles::filePick(QString requestID, QWidget *context)
{
    QPointer<FormFiles> self(this);
    QPointer<QWidget> ctx(context);
    // The local shared pointer keeps the chooser alive while its dialog is awaited.
    std::shared_ptr<FileChooser> chooser = m_session.platform.fileChooser;
    std::optional<QStringList> files;
    if (chooser) {
        QWidget *shown = m_session.contextOr(ctx);
        files = co_await chooser->openFiles(shown);
    }
    if (!self)
        co_return;
    // No chooser, a cancelled dialog and an empty choice all come here. The error goes out under
    // the same requestID, so the request still gets its answer.
    if (!files || files->isEmpty()) {
        m_interpreter.postResumeRequest(QStringLiteral("1"), QStringLiteral("Error"), requestID, QString(), ctx);
        co_return;
    }
    // Started but not awaited: this task ends while the upload goes on with its own copies of the
    // id and the list.
    fileNameLoad(requestID, *files, ctx);
}

// First the names of all files are posted, then for each file its length and, if the server
// answers "GetFileStream", its contents. The answer to the last contents sent goes to the
// interpreter once the loop is over.
QCoro::Task<> FormFiles::fileNameLoad(QString requestID, QStringList files, QWidget *context)
{
    QPointer<FormFiles> self(this);
    QPointer<QWidget> ctx(context);
    FormSession::Headers own;
    own.append(qMakePair(QByteArray("RequestID"), requestID.toUtf8()));
    own.append(qMakePair(QByteArray("ZHT"), QByteArray("1")));
    const FormSession::Headers headers = m_session.requestHeaders(own);
    const QByteArray namesPath("/mobile~programs/ResumeRequest?");
    const QByteArray filePath("/mobile~programs/ResumeRequest");
    // Remembered before the first request, to be compared after the last reply is decoded.
    const SessionIdentity session = m_session.sessionIdentity();

    // The upload's wait, ended once: at a failure, at a message of the server, or at its end.
    BusyHold hold;
    // Returns nothing, so "co_return fail(...)" reports and leaves in one step. It uses this, so
    // it may be called only after self was tested.
    auto fail = [this, &hold](const QString &text) {
        logger().e(QStringLiteral("upload: ") + text);
        m_session.setLastReply(text);
        hold.release();
    };
    auto showServerMessage = [this, &ctx](const ButtonModel &reply) {
        FormScreens &screens = m_interpreter.screens();
        if (screens.showMessage)
            screens.showMessage(m_session.contextOr(ctx), reply);
        else
            logger().i(QStringLiteral("MessageBox: not available"));
    };

    hold = m_session.busy();
    QStringList names;
    for (const QString &file : files) {
        names << baseName(file);
        logger().i(QStringLiteral("upload file: ") + names.last());
    }
    // Two files give "a.txt", a line break and "b.txt"; the same text is sent as "FileName" and as
    // "$content".
    const QString joined = names.join(u'\n');
    const QByteArray namesBody = OrderedJsonObject()
                                     .add(u"FileName", joined)
                                     .add(u"Result", QStringLiteral("1"))
                                     .add(u"$content", joined)
                                     .bytes();
    const QByteArray post = "POST";
    FormSession::Reply r = co_await m_session.send(post, namesPath, headers, namesBody);
    if (!self)
        co_return;
    if (!r.ok())
        co_return fail(r.drawerText());
    Result<ButtonModel> answer = decodeReply(r->body);
    if (!answer)
        co_return fail(QStringLiteral("Ответ сервера не разобран: ") + answer.error());
    // A message in answer to the names ends the upload before any file is sent. The wait is
    // released first, so it does not stay on while the message shows.
    if (answer.value().token == u"MessageBox") {
        hold.release();
        showServerMessage(answer.value());
        co_return;
    }

    // Each streamed file overwrites the answer of the one before, so of three only the third's is
    // interpreted. It stays empty when no contents were sent.
    std::optional<QByteArray> lastStream;
    for (const QString &path : files) {
        QFile file(path);
        // An unreadable file stops the whole upload; files before it have already been sent and
        // those after it are not tried.
        if (!file.open(QIODevice::ReadOnly))
            co_return fail(QStringLiteral("Файл «%1» не читается: %2").arg(baseName(path), file.errorString()));
        const qint64 length = file.size();
        // The length goes as a bare number: a file of 2048 bytes gives {"Result":2048}.
        const QByteArray lengthBody = "{\"Result\":" + QByteArray::number(length) + '}';
        r = co_await m_session.send(post, filePath, headers, lengthBody);
        if (!self)
            co_return;
        if (!r.ok())
            co_return fail(r.drawerText());
        answer = decodeReply(r->body);
        if (!answer)
            co_return fail(QStringLiteral("Ответ сервера не разобран: ") + answer.error());
        const QString token = answer.value().token;
        // Unlike a message for the names, this one skips only the current file. The wait is
        // already released, so the files after it upload without it.
        if (token == u"MessageBox") {
            hold.release();
            showServerMessage(answer.value());
            continue;
        }
        // Any other answer means the contents were not asked for, and the loop goes on with the
        // next file.
        if (token != u"GetFileStream")
            continue;
        // {"RCDATA": Base64 of the file}, read and encoded a block at a time
        // as the network takes it: the file is never held whole.
        file.close();
        // The two texts frame the encoded bytes into one JSON object: a file holding "abc" is sent
        // as {"RCDATA":"YWJj"}. The path is passed because the source reads the file itself.
        Result<std::shared_ptr<HttpBodySource>> streamBody = base64FileBody(path, "{\"RCDATA\":\"", "\"}");
        if (!streamBody)
            co_return fail(QStringLiteral("Файл «%1» не читается: %2").arg(baseName(path), streamBody.error()));
        std::shared_ptr<HttpBodySource> stream = std::move(streamBody).value();
        const QByteArray noBody;
        const FormSession::Reply streamed = co_await m_session.send(post, filePath, headers, noBody, stream);
        if (!self)
            co_return;
        // A failure without a text of its own is reported as a file not read to its end.
        if (!streamed.ok())
            co_return fail(streamed.drawerText().isEmpty()
                               ? QStringLiteral("Файл «%1» не прочитан целиком").arg(baseName(path))
                               : streamed.drawerText());
        lastStream = streamed->body;
    }
    hold.release();
    // No contents were sent, so there is no answer to interpret.
    if (!lastStream)
        co_return;
    Result<ButtonModel> last = co_await decodeReplyInBackground(*lastStream);
    if (!self)
        co_return;
    // Signed out while the reply was decoded: nothing of it is shown.
    if (!m_session.isSession(session))
        co_return;
    // Not reported through fail(), since the wait has already been released.
    if (!last) {
        logger().e(QStringLiteral("upload: Ответ сервера не разобран: ") + last.error());
        m_session.setLastReply(last.error());
        co_return;
    }
    m_interpreter.handOver(std::move(last).value(), ctx);
}

void FormFiles::viewerClosed()
{
    PageHost *host = m_session.pageHost();
    // With another viewer still open the hide stays held back until a later call finds none.
    // Without a page host no viewer can be open, so it runs.
    if (host && host->screenKeys().viewerOpen())
        return;
    m_progress.hideHeldBackDialogs();
}

QCoro::Task<Result<>> FormFiles::commandShellExecute(const ButtonModel &reply, const Params &p, QString rid,
                                                     QPointer<QWidget> ctx)
{
    QPointer<FormFiles> self(this);
    FormScreens &screens = m_interpreter.screens();
    FormServices &services = m_interpreter.services();
    const QString &file = p.fileName;
    // The endings are tested before the "http" start, so a link ending in "pdf" goes to the PDF
    // viewer. The tests respect letter case, and a name that matches none of them goes to the
    // image viewer.
    if (file.endsWith(u"cfg")) {
        if (services.fileUpload)
            services.fileUpload(reply);
        else
            unbound("configuration file");
        m_interpreter.emptyRequest(ctx, rid);
    } else if (file.endsWith(u"pdf")) {
        // The server gets its answer before the page is shown; the wait may outlast this object,
        // hence the test below.
        co_await m_interpreter.emptyRequest(ctx, rid);
        if (!self)
            co_return Result<>{};
        QWidget *page = screens.pdfViewer ? screens.pdfViewer(reply) : nullptr;
        // A missing viewer hook gives a null page, which ends in the "unbound" branch. pageHost()
        // is used without a test only because pushPage() has succeeded.
        if (m_session.pushPage(page))
            m_session.pageHost()->screenKeys().setPdfViewer(page);
        else
            unbound("PDF viewer");
    } else if (file.startsWith(u"http")) {
        if (services.openLink) {
            QWidget *shown = m_session.contextOr(ctx);
            // Nothing of this object is used after the wait, so self needs no test here.
            co_await services.openLink(shown, file);
        } else
            logger().i(QStringLiteral("link: not available"));
    } else {
        co_await m_interpreter.emptyRequest(ctx, rid);
        if (!self)
            co_return Result<>{};
        QWidget *page = screens.imageViewer ? screens.imageViewer(reply) : nullptr;
        if (m_session.pushPage(page))
            m_session.pageHost()->screenKeys().setImageViewer(page);
        else
            unbound("image viewer");
    }
    co_return Result<>{};
}

QCoro::Task<Result<>> FormFiles::commandSelectFile(const ButtonModel &, const Params &, QString rid,
                                                   QPointer<QWidget> ctx)
{
    FormServices &services = m_interpreter.services();
    if (services.filePick) {
        // The command returns once the pick is started; the request is answered later, from
        // filePick() or the upload.
        services.filePick(m_session.contextOr(ctx), rid);
    } else {
        unbound("SelectFile");
        // The same answer as for a cancelled dialog, so the server program sees no difference.
        m_interpreter.postResumeRequest(QStringLiteral("1"), QStringLiteral("Error"), rid, QString(), ctx);
    }
    co_return Result<>{};
}
