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
#include "models/form_model.h"
#include "models/http_factory/http_send.h"
#include "models/page_host.h"

namespace {

// Linux file systems bound a name by 255 bytes of UTF-8.
constexpr qsizetype kMaxFileNameBytes = 255;
// An extension longer than this is no extension to keep.
constexpr qsizetype kMaxExtension = 16;

// Compares the part before the first dot as a whole, in either letter case: "com1.tar.gz" gives
// "com1" and is reserved, "console.txt" is not.
bool reservedDeviceName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // "CON.txt" names the device too.
    const QString stem = name.section(u'.', 0, 0).trimmed();
    return re.match(stem).hasMatch();
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    // Dots and blanks are taken off in any mixture, so "a. ." becomes "a".
    while (!name.isEmpty() && (name.endsWith(u'.') || name.endsWith(u' ')))
        name.chop(1);
    return name;
}

// Characters a name never keeps: controls, the characters Windows forbids,
// format characters (the bidirectional overrides, zero-width joiners), line
// and paragraph separators and the blank-looking fillers. A name with them
// could show as another name, or as another kind of file.
bool droppedFromName(char32_t c)
{
    // The c < 128 test must come before the cast to 16 bits: without it U+1003C would be cut to
    // 0x3C and be taken for "<".
    if (c < 32 || c == 127 || (c < 128 && QStringView(u"<>:\"|?*").contains(QChar(char16_t(c)))))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Combining grapheme joiner, Hangul fillers, the Braille blank.
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// The extension kept when a name is shortened or numbered: ".png" of "pic.png".
qsizetype extensionStart(const QString &name)
{
    // The length counts the dot: in "pic.png" the dot is at 3 and 7 - 3 = 4 is within the limit. A
    // name that only starts with a dot, or has none, yields its full size, so callers get the
    // whole name as stem and an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && name.size() - dot <= kMaxExtension ? dot : name.size();
}

// stem + suffix + ext within the byte bound, the stem cut at a whole character.
QString fitted(QString stem, const QString &suffix, const QString &ext)
{
    // Counted in bytes, not characters: with " (1)" and ".png" the stem may take 255 - 4 - 4 =
    // 247.
    const qsizetype room = kMaxFileNameBytes - suffix.toUtf8().size() - ext.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype keep = 0;
    while (keep < stem.size()) {
        // A surrogate pair is measured and kept as one step of two units, so the cut never leaves
        // half of it.
        const qsizetype step = stem.at(keep).isHighSurrogate() && keep + 1 < stem.size() ? 2 : 1;
        const qsizetype size = QStringView(stem).mid(keep, step).toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        keep += step;
    }
    stem.truncate(keep);
    // Cleaned after the cut, which may have exposed a blank or a dot at the end; this only
    // shortens the name, so the bound still holds.
    return withoutTrailingDotsAndSpaces(stem) + suffix + ext;
}

// "pic.png" -> "pic (n).png", within the byte bound.
QString numbered(const QString &name, int n)
{
    const qsizetype dot = extensionStart(name);
    return fitted(name.left(dot), QStringLiteral(" (%1)").arg(n), name.mid(dot));
}

QString baseName(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// Turns a name sent by the server into a plain file name without a folder, and returns "file" when
// nothing usable is left. The steps depend on their order: the folder and drive go first, then
// single characters, then the ends, and length and reserved names are judged on the result.
QString FormModel::safeFileName(const QString &serverName)
{
    QString name = serverName;
    // Both kinds of slash separate folders, whichever comes last: "C:\tmp/a.txt" becomes "a.txt".
    // Without either, cut is -1 and the name stays whole.
    const int cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // Handles a drive without a slash, "C:a.txt". It has to run before the character filter, which
    // would drop only the colon and leave "Ca.txt".
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter() && name.at(0).unicode() < 128)
        name = name.mid(2);
    // A lone surrogate is no name at all.
    if (!QStringView(name).isValidUtf16())
        return QStringLiteral("file");
    QString clean;
    // Goes by whole code points, so a character outside the 16-bit range is classified as itself
    // and not as two surrogates.
    for (const char32_t c : QStringView(name).toUcs4()) {
        if (droppedFromName(c))
            continue;
        // Blanks of other widths look like a blank and are one.
        if (QChar::category(c) == QChar::Separator_Space) {
            clean += u' ';
        } else if (QChar::requiresSurrogates(c)) {
            clean += QChar(QChar::highSurrogate(c));
            clean += QChar(QChar::lowSurrogate(c));
        } else {
            clean += QChar(char16_t(c));
        }
    }
    // Never a hidden file (".profile", ".bash_login"), nor one that starts with a blank.
    qsizetype lead = 0;
    // Done after the filter, because a dropped invisible character may have stood in front of the
    // dot.
    while (lead < clean.size() && (clean.at(lead) == u'.' || clean.at(lead) == u' '))
        ++lead;
    clean.remove(0, lead);
    clean = withoutTrailingDotsAndSpaces(clean);
    // Measured in UTF-8: 130 Cyrillic letters are 260 bytes and already too long.
    if (clean.toUtf8().size() > kMaxFileNameBytes) {
        const qsizetype dot = extensionStart(clean);
        clean = fitted(clean.left(dot), QString(), clean.mid(dot));
    }
    // Checked last, since the steps above can produce such names: "..CON" has become "CON" by now,
    // and "..." has become empty.
    if (clean.isEmpty() || reservedDeviceName(clean))
        return QStringLiteral("file");
    return clean;
}

// Decodes the Base64 text of a reply strictly: one bad character refuses the whole. An empty text
// is valid and gives empty bytes, so callers must tell that apart from nullopt.
std::optional<QByteArray> FormModel::decodeRcdata(const QString &rcdata)
{
    // Checked in place: a file of tens of megabytes is not copied twice over.
    for (const QChar c : rcdata) {
        if (c.unicode() > 0x7F)
            return std::nullopt; // not ASCII at all
    }
    QByteArray text = rcdata.toLatin1();
    // Line feeds must go first: the strict decoder would stop at them, and they would falsify the
    // length test below. "QUJDR" has 5 characters, 5 % 4 = 1, and is refused.
    text.replace('\n', QByteArray());
    auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Qt drops a lone last character; no Base64 text has 4n+1 characters.
    if (!decoded || text.size() % 4 == 1)
        return std::nullopt;
    return *decoded;
}

// Writes the bytes under a name not yet taken in the folder, creating the folder if needed. The
// result holds either the path or an error text for the user, with the other left empty.
FormModel::SavedFile FormModel::saveNewFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (folder.isEmpty())
        return SavedFile{QString(), QStringLiteral("Папка для файлов не найдена")};
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return SavedFile{QString(), QStringLiteral("Папка «%1» недоступна").arg(QDir::toNativeSeparators(folder))};
    const QString safe = safeFileName(name);
    QString candidate = safe;
    // Tries the name itself, then " (1)" up to " (9999)". Each candidate is built from safe and
    // not from the one before, so "pic (1) (2).png" cannot arise.
    for (int n = 1; QFileInfo::exists(dir.filePath(candidate)); ++n) {
        if (n > 9999)
            return SavedFile{QString(), QStringLiteral("Не удалось подобрать имя для файла «%1»").arg(safe)};
        candidate = numbered(safe, n);
    }
    const QString path = dir.filePath(candidate);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no half file under path.
    QSaveFile file(path);
    // A short write counts as a failure, and commit is reached only after all bytes were taken.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return SavedFile{QString(),
                         QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(candidate, file.errorString())};
    return SavedFile{path, QString()};
}

std::optional<QUrl> FormModel::externalLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Stores the settings sent in rcdata under a fixed name in the downloads folder, whatever file
// name the reply carries.
QCoro::Task<> FormModel::fileUpload(ButtonModel reply)
{
    const QString folder = platform.folders ? platform.folders->downloads() : QString();
    if (folder.isEmpty()) {
        logger().e(QStringLiteral("configuration file: no Downloads folder"));
        co_return;
    }
    // Decoded before the file is opened, so damaged data leaves the present file alone.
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

// Checks the link, asks the user and only then calls the browser; without the question hook the
// link is not opened at all.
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
    // The question shows the parsed address, the same one handed to the browser below, and not the
    // raw text of the reply.
    const bool yes = co_await m_screens.linkQuestion(contextOr(ctx), url->toString());
    if (!self || !yes)
        co_return;
    std::shared_ptr<SystemBrowser> browser = platform.browser;
    if (!browser || !browser->openUrl(*url))
        showError(QStringLiteral("Не получилось перейти по ссылке"), ctx);
}

// Lets the user choose files and passes them on to the upload. A platform without a chooser and a
// choice of nothing are answered alike, with "Error".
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

// Uploads files in a dialogue with the server: first all names, then for each file its size, and
// the contents only if the reply to the size is "GetFileStream". The requests run one at a time,
// and the reply to the last streamed file carries the chain on.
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
    // Taken before the first await, so that the end of the upload can tell whether the same
    // session is still signed in.
    const SessionIdentity session = sessionIdentity();

    // Uses the model without a test of its own, so each call must come after self has been checked
    // since the last await.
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

    // Every way out below that finds the model alive has to call unblocked(), directly or through
    // fail.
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
    // A message in reply to the names ends the upload before any file is opened.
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
        // Announced as a bare number: a file of 2048 bytes sends {"Result":2048}.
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
            // A message about one file skips that file only; the rest are still offered. Any other
            // token but "GetFileStream" skips the file silently.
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
        // A failure without an error text is reported as a file that could not be read to its end.
        if (!streamed.ok)
            co_return fail(streamed.error.isEmpty()
                               ? QStringLiteral("Файл «%1» не прочитан целиком").arg(baseName(path))
                               : streamed.error);
        // Overwritten by each streamed file, so only the last such reply is decoded; files skipped
        // later do not clear it.
        lastStream = streamed.body;
    }
    unblocked();
    // No contents were asked for, so there is no reply to go on with.
    if (!lastStream)
        co_return;
    // Other events run while a worker decodes, so both the model and the session are tested again
    // before the result is used.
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

// Carries out a hiding of the progress dialogs that was put off while a viewer was open. If
// another viewer is still open the request stays pending for its closing; without a page host no
// viewer counts as open.
void FormModel::viewerClosed()
{
    PageHost *host = pageHost();
    if (!m_hideAfterViewer || (host && host->screenKeys().viewerOpen()))
        return;
    // Cleared before the dialogs are hidden, so a call that comes back here meanwhile finds
    // nothing pending.
    m_hideAfterViewer = false;
    hideProgressDialogs();
}
