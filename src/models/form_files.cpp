// Files from and to the server, and external links.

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
#include "models/form_model.h"
#include "models/http_factory/http_send.h"
#include "models/page_host.h"
#include "models/saved_files.h"

namespace {

QString baseName(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

QCoro::Task<> FormModel::fileUpload(ButtonModel reply)
{
    const QString folder = platform.folders ? platform.folders->downloads() : QString();
    if (folder.isEmpty()) {
        logger().e(QStringLiteral("configuration file: no Downloads folder"));
        co_return;
    }
    const auto bytes = decodeRcdata(reply.rcdata);
    if (!bytes) {
        logger().e(QStringLiteral("configuration file: RCDATA is not Base64"));
        showError(QStringLiteral("Файл настроек не сохранён: сервер прислал повреждённые данные"));
        co_return;
    }
    QDir().mkpath(folder);
    // Replaced whole, or the old one stays.
    QSaveFile file(folder + QStringLiteral("/example.cfg"));
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        logger().e(QStringLiteral("configuration file: ") + file.errorString());
        showError(QStringLiteral("Файл настроек не сохранён: ") + file.errorString());
        co_return;
    }
    logger().i(QStringLiteral("configuration file written: ") + file.fileName());
}

QCoro::Task<> FormModel::openLink(QWidget *context, QString link)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    const auto url = externalLink(link);
    if (!url) {
        logger().i(QStringLiteral("link refused, not an http(s) address with a host: ") + link);
        co_return;
    }
    if (!m_screens.linkQuestion) {
        logger().i(QStringLiteral("link question: not available"));
        co_return;
    }
    const bool yes = co_await m_screens.linkQuestion(contextOr(ctx), url->toString());
    if (!self || !yes)
        co_return;
    std::shared_ptr<SystemBrowser> browser = platform.browser;
    if (!browser || !browser->openUrl(*url))
        showError(QStringLiteral("Не получилось перейти по ссылке"), ctx);
}

QCoro::Task<> FormModel::filePick(QString requestID, QWidget *context)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    std::shared_ptr<FileChooser> chooser = platform.fileChooser;
    std::optional<QStringList> files;
    if (chooser)
        files = co_await chooser->openFiles(contextOr(ctx));
    if (!self)
        co_return;
    if (!files || files->isEmpty()) {
        postResumeRequest(QStringLiteral("1"), QStringLiteral("Error"), requestID, QString(), ctx);
        co_return;
    }
    fileNameLoad(requestID, *files, ctx);
}

QCoro::Task<> FormModel::fileNameLoad(QString requestID, QStringList files, QWidget *context)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    Headers own;
    own.append(qMakePair(QByteArray("RequestID"), requestID.toUtf8()));
    own.append(qMakePair(QByteArray("ZHT"), QByteArray("1")));
    const Headers headers = requestHeaders(own);
    const QByteArray namesPath("/mobile~programs/ResumeRequest?");
    const QByteArray filePath("/mobile~programs/ResumeRequest");
    const SessionIdentity session = sessionIdentity();

    auto fail = [this](const QString &text) {
        logger().e(QStringLiteral("upload: ") + text);
        lastReply = text;
        unblocked();
    };
    auto showServerMessage = [this, &ctx](const ButtonModel &reply) {
        if (m_screens.showMessage)
            m_screens.showMessage(contextOr(ctx), reply);
        else
            logger().i(QStringLiteral("MessageBox: not available"));
    };

    blocked();
    QStringList names;
    for (const QString &file : files) {
        names << baseName(file);
        logger().i(QStringLiteral("upload file: ") + names.last());
    }
    const QString joined = names.join(u'\n');
    const QByteArray namesBody = OrderedJsonObject()
                                     .add(u"FileName", joined)
                                     .add(u"Result", QStringLiteral("1"))
                                     .add(u"$content", joined)
                                     .bytes();
    Reply r = co_await send("POST", namesPath, headers, namesBody);
    if (!self)
        co_return;
    if (!r.ok)
        co_return fail(r.error);
    DecodeResult<ButtonModel> answer = decodeReply(r.body);
    if (!answer)
        co_return fail(QStringLiteral("Ответ сервера не разобран: ") + answer.error());
    if (answer.value().token == u"MessageBox") {
        unblocked();
        showServerMessage(answer.value());
        co_return;
    }

    std::optional<QByteArray> lastStream;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return fail(QStringLiteral("Файл «%1» не читается: %2").arg(baseName(path), file.errorString()));
        const qint64 length = file.size();
        r = co_await send("POST", filePath, headers, "{\"Result\":" + QByteArray::number(length) + '}');
        if (!self)
            co_return;
        if (!r.ok)
            co_return fail(r.error);
        answer = decodeReply(r.body);
        if (!answer)
            co_return fail(QStringLiteral("Ответ сервера не разобран: ") + answer.error());
        const QString token = answer.value().token;
        if (token == u"MessageBox") {
            unblocked();
            showServerMessage(answer.value());
            continue;
        }
        if (token != u"GetFileStream")
            continue;
        // {"RCDATA": Base64 of the file}, read and encoded a block at a time
        // as the network takes it: the file is never held whole.
        file.close();
        QString unreadable;
        std::shared_ptr<HttpBodySource> streamBody = base64FileBody(path, "{\"RCDATA\":\"", "\"}", &unreadable);
        if (!streamBody)
            co_return fail(QStringLiteral("Файл «%1» не читается: %2").arg(baseName(path), unreadable));
        const Reply streamed = co_await send("POST", filePath, headers, {}, streamBody);
        if (!self)
            co_return;
        if (!streamed.ok)
            co_return fail(streamed.error.isEmpty()
                               ? QStringLiteral("Файл «%1» не прочитан целиком").arg(baseName(path))
                               : streamed.error);
        lastStream = streamed.body;
    }
    unblocked();
    if (!lastStream)
        co_return;
    DecodeResult<ButtonModel> last = co_await decodeReplyInBackground(*lastStream);
    if (!self)
        co_return;
    // Signed out while the reply was decoded: nothing of it is shown.
    if (!isSession(session))
        co_return;
    if (!last) {
        logger().e(QStringLiteral("upload: Ответ сервера не разобран: ") + last.error());
        lastReply = last.error();
        co_return;
    }
    handOver(std::move(last).value(), ctx);
}

void FormModel::viewerClosed()
{
    PageHost *host = pageHost();
    if (!m_hideAfterViewer || (host && host->screenKeys().viewerOpen()))
        return;
    m_hideAfterViewer = false;
    hideProgressDialogs();
}
