/*
 * Runs a server-driven parameter dialog: its description is fetched and turned into rows, edits
 * are sent back one by one, and the result is posted through the form model. Requests go through
 * send(), which adds the session headers and drops replies that outlive the session. A load runs
 * from getParamDialogs() through a background JSON read to loadOutPutList(), and m_loadSerial lets
 * the newest load win. m_open ties each page to its request, so a page closed without a choice is
 * still answered, and m_pendingProperties holds a button's answer back until sent edits have
 * settled.
 */
#include "models/numbers.h"
#include "models/param_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QWidget>

#include <QCoroSignal>

#include "models/app_context.h"
#include "models/page_host.h"
#include "data_parsers/logger.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"
#include "models/query_encoding.h"

namespace {
// The parameter maps are keyed by number, not by text, so "+7" and "7" name the same parameter.
std::optional<qint64> idOf(const QString &iD) { return parseWhole(iD); }
} // namespace

ParamModel::ParamModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

PageHost *ParamModel::pageHost() const { return m_context ? m_context->pageHost() : nullptr; }

QWidget *ParamModel::navigatorContext() const { return pageHost() ? pageHost()->dialogContext() : nullptr; }

// EditStyle is read as bit flags, and bit 2 is tested first, so it wins over the others: "18" (16
// + 2) gives Calendar, "16" gives Ellipsis, "32" gives no row. Zero has no bit to test, so the
// text "0" is matched by itself.
std::optional<ParamRow::Kind> ParamModel::rowKind(const QString &editStyle)
{
    const auto e = parseWhole(editStyle);
    if (!e)
        return std::nullopt;
    if (*e & 2)
        return ParamRow::Kind::Calendar;
    if ((*e & (16 | 1 | 8 | 4)) || editStyle == u"0")
        return ParamRow::Kind::Ellipsis;
    return std::nullopt;
}

QString ParamModel::valueOf(const QString &iD) const
{
    const auto id = idOf(iD);
    return id ? paramValues.value(*id) : QString();
}

void ParamModel::setValue(const QString &iD, const QString &value)
{
    if (const auto id = idOf(iD))
        paramValues.insert(*id, value);
}

void ParamModel::updateValue(const QString &iD, const QString &value)
{
    setValue(iD, value);
    emit changed();
}

QString ParamModel::switchOf(const QString &iD) const
{
    const auto id = idOf(iD);
    return id ? paramValues2.value(*id) : QString();
}

void ParamModel::setSwitch(const QString &iD, const QString &state)
{
    if (const auto id = idOf(iD))
        paramValues2.insert(*id, state);
}

QCoro::Task<ParamModel::Reply> ParamModel::send(QByteArray pathAndQuery, Headers own)
{
    QPointer<ParamModel> self(this);
    // Nothing goes out once the session has ended (its identity is cleared).
    if (url.isEmpty())
        co_return sessionEnded();
    Headers headers;
    headers.append(qMakePair(QByteArrayLiteral("LicGUID"), licGUID.toUtf8()));
    headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    headers += own;
    if (!veskWebSrv.isEmpty())
        headers.append(qMakePair(QByteArrayLiteral("VeskWebSrv"), veskWebSrv.toUtf8()));
    const QUrl address = requestUrl(url, pathAndQuery);
    logger().i(address.toString());
    if (address.scheme() != u"http" && address.scheme() != u"https")
        co_return Failure{QStringLiteral("Неверный адрес сервера: ") + address.toString()};
    // Taken before the await: a sign-out or a new sign-in meanwhile changes the identity, and the
    // reply then no longer belongs to the session.
    const SessionIdentity session = sessionIdentity();
    const QByteArray method = QByteArrayLiteral("GET");
    const HttpResult result = co_await httpSend(http, method, address, headers);
    // A reply that comes after its session ended is dropped.
    if (!self || !isSession(session))
        co_return sessionEnded();
    // Only a missing reply is a failure here. A reply of any HTTP status is handed on, and the
    // callers learn from its body whether it is usable.
    if (!result.replied)
        co_return Failure{result.error};
    co_return HttpReply{result.status, result.body};
}

Result<> ParamModel::loadOutPutList(const DialogParamsModel &dialog, QList<ParamRow> &target)
{
    // Checked first, so a bad parameter leaves nothing half built.
    for (const DialogItems &item : dialog.items) {
        if (!idOf(item.iD))
            return Failure{QStringLiteral("номер параметра не целое число: \"%1\"").arg(item.iD)};
        if (!parseWhole(item.editStyle))
            return Failure{QStringLiteral("EditStyle не целое число: \"%1\"").arg(item.editStyle)};
    }
    target.append(ParamRow::spacer(10));
    for (const DialogItems &item : dialog.items) {
        // Stored even for a parameter that gets no row, and over a value already held under that
        // ID, so a reload puts the server's values in place of local ones. Two items with
        // different IDs and EditStyle "2" and "32" give five rows (spacer, Calendar, spacer,
        // Buttons, spacer) but two values.
        setValue(item.iD, item.value);
        if (const auto kind = rowKind(item.editStyle))
            target.append(ParamRow{*kind, 0, item});
    }
    target.append(ParamRow::spacer(10));
    target.append(ParamRow{ParamRow::Kind::Buttons, 0, {}});
    target.append(ParamRow::spacer(20));
    return Result<>::success();
}

QCoro::Task<> ParamModel::getParamDialogs(QString, QString path, QString requestID, QWidget *context)
{
    QPointer<ParamModel> self(this);
    // Compared before the members are overwritten below. setParamProperty() passes the current
    // page and request back, which makes its call a reload: the old rows stay until the new ones
    // are ready. A null context counts as a new dialog.
    const bool fresh = !context || context != element.data() || requestID != this->requestID;
    this->path = path;
    this->requestID = requestID;
    element = context;
    // Each load takes the next number; after an await, a load whose number is no longer the latest
    // stops without touching the state.
    const int serial = ++m_loadSerial;
    if (fresh) {
        // A new dialog: nothing of the previous one stays on screen.
        trackPage(context, requestID);
        rows.clear();
        ++rowsVersion;
        caption.clear();
        paramValues2.clear();
        dialogLoading = true;
        emit changed();
    }

    Headers own;
    own.append(qMakePair(QByteArrayLiteral("GroupID"), QByteArrayLiteral("0")));
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("NeedRefresh"), QByteArrayLiteral("1")));
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/GetParamDialog?");
    const Reply reply = co_await send(pathAndQuery, own);
    if (!self || serial != m_loadSerial)
        co_return; // a later load owns the dialog now
    // Loading until the reply is read, off the UI thread.
    QString error = reply.error();
    if (reply.ok()) {
        if (Logger::writes())
            logger().i(QStringLiteral("GetParamDialog: ") + QString::fromUtf8(reply->body));
        const QByteArray bytes = reply->body;
        auto readDialog = [](const JsonDocument &doc) -> Result<DialogParamsModel> {
            DialogParamsModel dialog = DialogParamsModel::fromJson(doc.root());
            // Asked after the fields are read, so that an error recorded during the reading counts
            // as well as a syntax error.
            if (!doc.ok())
                return Failure{doc.error()};
            return dialog;
        };
        const Result<DialogParamsModel> dialog =
            co_await readJsonInBackground<DialogParamsModel>(bytes, std::move(readDialog));
        if (!self || serial != m_loadSerial)
            co_return;
        dialogLoading = false;
        if (dialog) {
            // Built aside and put in place on success; when the description is rejected, the
            // current rows and their version stay as they were.
            QList<ParamRow> built;
            const Result<> loaded = loadOutPutList(*dialog, built);
            if (loaded) {
                caption = dialog->caption;
                rows = built;
                ++rowsVersion;
                emit changed();
                co_return;
            }
            error = loaded.error();
        } else {
            error = dialog.error();
        }
    }
    dialogLoading = false;
    logger().e(QStringLiteral("GetParamDialog: ") + error);
    emit changed();
}

QCoro::Task<> ParamModel::setParamProperty(QString iD, QString objRef, QString value, QString listIndex,
                                           QString textChanged, QString checkState)
{
    QPointer<ParamModel> self(this);
    ++m_pendingProperties;
    // Counts down on every way out, early returns included, and after the reload awaited at the
    // end, since the guard lives as long as the coroutine. Without it answerWhenSettled() would
    // keep waiting. With two changes under way the count goes 2, 1, 0, and the signal is sent
    // once, at 0.
    const auto settled = qScopeGuard([self] {
        if (self && --self->m_pendingProperties == 0)
            emit self->propertiesAnswered();
    });
    values.clear();
    Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("ID"), iD.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("GroupID"), QByteArrayLiteral("0")));
    if (!objRef.isEmpty())
        own.append(qMakePair(QByteArrayLiteral("ObjRef"), objRef.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("CheckState"), checkState.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("TextChanged"), textChanged.toUtf8()));
    if (!listIndex.isEmpty())
        own.append(qMakePair(QByteArrayLiteral("ListIndex"), listIndex.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("ZHT"), QByteArrayLiteral("1")));
    const QByteArray pathAndQuery =
        QByteArrayLiteral("/mobile~programs/setParamProperty?Value=") + encodeComponent(value);
    const Reply reply = co_await send(pathAndQuery, own);
    if (!self)
        co_return;
    if (!reply.ok()) {
        logger().e(QStringLiteral("setParamProperty: ") + reply.error());
        co_return;
    }
    if (Logger::writes())
        logger().i(QStringLiteral("setParamProperty: ") + QString::fromUtf8(reply->body));
    const QByteArray bytes = reply->body;
    auto readRefresh = [](const JsonDocument &doc) -> Result<bool> {
        if (!doc.root().isObject())
            return Failure{QStringLiteral("expected an object")};
        // The key's presence is what asks for a reload; its value is not read.
        return !doc.root()["NeedRefresh"].isAbsent();
    };
    const Result<bool> refresh = co_await readJsonInBackground<bool>(bytes, std::move(readRefresh));
    if (!self)
        co_return;
    if (!refresh) {
        logger().e(QStringLiteral("setParamProperty: ") + refresh.error());
        co_return;
    }
    // A page closed meanwhile is not brought back.
    if (*refresh && element)
        co_await getParamDialogs(iD, path, requestID, element);
}

QCoro::Task<> ParamModel::getParamValues(QString iD)
{
    QPointer<ParamModel> self(this);
    values.clear();
    Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("ID"), iD.toUtf8()));
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/GetParamValues?");
    const Reply reply = co_await send(pathAndQuery, own);
    if (!self)
        co_return;
    QString error = reply.error();
    if (reply.ok()) {
        const QByteArray bytes = reply->body;
        auto readItems = [](const JsonDocument &doc) -> Result<ParamsItems> {
            ParamsItems items = ParamsItems::fromJson(doc.root());
            if (!doc.ok())
                return Failure{doc.error()};
            return items;
        };
        const Result<ParamsItems> items = co_await readJsonInBackground<ParamsItems>(bytes, std::move(readItems));
        if (!self)
            co_return;
        if (items) {
            values.append(items->Items);
            emit changed();
            co_return;
        }
        error = items.error();
    }
    logger().e(QStringLiteral("GetParamValues: ") + error);
}

void ParamModel::trackPage(QWidget *page, const QString &requestID)
{
    if (!page)
        return;
    for (const OpenDialog &d : m_open)
        if (d.page == page)
            return;
    m_open.append(OpenDialog{page, requestID, false, false});
    PageHost *host = pageHost();
    // Watched once per host. m_watched turns null when the host's own widget is deleted, so a new
    // host gets its own watch.
    if (host && m_watched != host->dialogContext()) {
        m_watched = host->dialogContext();
        host->watchPages(this, [this] { pagesChanged(); });
    }
    // Run at once, since a page already in the stack may see no further change before it closes;
    // it must be marked as seen now.
    pagesChanged();
}

// Sorts the tracked pages: one in the stack is marked seen and kept, one not yet pushed is kept,
// and one that has left or been deleted is dropped, and cancelled if it has no answer. The seen
// flag tells a page on its way in from one that has left, as both are absent from the stack.
void ParamModel::pagesChanged()
{
    PageHost *host = pageHost();
    const QList<QWidget *> stack = host ? host->currentPages() : QList<QWidget *>();
    QList<OpenDialog> open;
    QStringList cancelled;
    for (OpenDialog d : std::as_const(m_open)) {
        if (d.page && stack.contains(d.page.data())) {
            d.seen = true;
            open.append(d);
        } else if (d.page && !d.seen) {
            open.append(d); // not pushed yet
        } else if (!d.answered) {
            cancelled << d.requestID;
        }
    }
    // Replaced before anything is posted, so a page change set off by the posting does not find
    // the same pages and cancel them twice.
    m_open = open;
    // Closed without a choice: the server program hears "Отмена".
    for (const QString &rid : std::as_const(cancelled))
        if (m_context)
            m_context->form().postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(),
                                                navigatorContext());
}

void ParamModel::answer(QWidget *page, const QString &value)
{
    QString rid = requestID;
    bool tracked = false;
    for (OpenDialog &d : m_open) {
        if (d.page != page)
            continue;
        if (d.answered)
            return;
        // Set before closePage(), whose page change reaches pagesChanged(): a page still
        // unanswered would be cancelled there and its request answered twice.
        d.answered = true;
        // The page's own request, not the member: with a dialog for "5" under one for "6",
        // requestID holds "6", but the lower page still answers "5".
        rid = d.requestID;
        tracked = true;
    }
    PageHost *host = pageHost();
    // A page that has already left (and answered) answers nothing more.
    if (!tracked && host && page && !host->currentPages().contains(page))
        return;
    if (host && page)
        host->closePage(page);
    // The server reads the parameters when it hears the answer: the changes
    // still under way are answered first.
    answerWhenSettled(value, rid);
}

QCoro::Task<> ParamModel::answerWhenSettled(QString value, QString requestID)
{
    QPointer<ParamModel> self(this);
    // Checked again after each signal, because a new change may have started before this coroutine
    // resumes.
    while (self && m_pendingProperties > 0)
        co_await qCoro(this, &ParamModel::propertiesAnswered);
    if (!self || !m_context)
        co_return;
    m_context->form().postResumeRequest(value, QStringLiteral("Result"), requestID, QString(), navigatorContext());
}
