// Section forms, their caches and the element events.

#include "models/form_sections.h"

#include <QWidget>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_fields.h"
#include "models/form_layout.h"
#include "models/form_modals.h"
#include "models/form_certificates.h"
#include "models/form_hooks.h"
#include "models/numbers.h"
#include "models/query_encoding.h"
#include "json_models/item_list_model.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"

namespace {

// Loads, caches and shows the forms of the sections, and sends the element events of the open
// form. getSectionForm() either puts back a cached widget list or fetches, decodes and lays out a
// form, while layOutSectionReply() lays out a form that arrived as a command's reply; both write
// sectionWidgets and the caches under the section's ID. Element events build their headers and
// query and reach the interpreter's sendCommand(), mostly through sendEvent(). The page can change
// or the object can go while a coroutine waits, so resumed code checks a QPointer, and form loads
// also check that their widget list is still the current one.
std::optional<QString> floatingProgID(const PAForm &form)
{
    if (form.floatingButton)
        return form.floatingButton->progID;
    return std::nullopt;
}

} // namespace

// Takes the position texts from whichever element type the variant points to. A null pointer, or a
// type without all four position fields, leaves this ElementRef empty.
ElementRef::ElementRef(const FElementRef &element)
{
    std::visit(
        [this](const auto *e) {
            if (!e)
                return;
            using E = std::remove_cvref_t<decltype(*e)>;
            // Decided at compile time for each alternative of the variant, so types without a
            // position still compile. For the others, ElementRef(*e) picks the template
            // constructor, which also fills in the button part.
            if constexpr (requires {
                              e->left;
                              e->top;
                              e->width;
                              e->height;
                          })
                *this = ElementRef(*e);
            else
                (void)sizeof(E);
        },
        element);
}

FormSections::FormSections(FormSession &session, FormInterpreter &interpreter, FormFields &fields, FormLayout &layout,
                           FormModals &modals, FormCertificates &certificates, QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter), m_fields(fields), m_layout(layout),
      m_modals(modals), m_certificates(certificates)
{}

// The four maps share their keys and are emptied together. The form on show stays in
// sectionWidgets, but saveSectionState() will find no entry for it.
void FormSections::clearSections()
{
    sectionCache.clear();
    sectionNames.clear();
    sectionProgIDs.clear();
    sectionStates.clear();
}

void FormSections::saveSectionState()
{
    // The open section's field values, kept with its cache entry.
    auto it = sectionStates.find(sectionID);
    // The list on show must be the very one in the cache. After a reload has begun or a load has
    // failed, sectionWidgets is a different list, and the current field values do not belong to
    // the cached form.
    if (it == sectionStates.end() || sectionCache.value(sectionID) != sectionWidgets)
        return;
    it->values = m_fields.values();
}

QCoro::Task<> FormSections::getSectionForm(QString id, bool refresh)
{
    QPointer<FormSections> self(this);
    // Must come before sectionID and sectionWidgets are replaced, since it uses both to find the
    // entry of the section being left.
    saveSectionState();
    sectionWidgets = newWidgetList();
    m_modals.clearPath();
    sectionID = id;
    progID.clear();
    sectionLoadFailed = false;
    // The load before this one is over: its requests end, and what they bring is dropped.
    if (const HttpCancelPtr before = std::exchange(m_loadCancel, nullptr))
        before->cancel();
    // Not awaited: the task runs at once up to its first wait, so it reads the sectionID set
    // above, and then carries on beside the form load.
    setActiveSection();

    const WidgetListPtr cached = sectionCache.value(id);
    // A refresh skips the cached form but does not remove it. The entry is replaced only when the
    // new form has been laid out, so after a failed reload the next plain visit shows the old form
    // again.
    if (cached && !refresh) {
        progID = sectionProgIDs.value(id);
        sectionWidgets = cached;
        // The section shows the size and field values of its own form.
        const auto state = sectionStates.constFind(id);
        if (state != sectionStates.cend()) {
            formWidth = state->formWidth;
            formHeight = state->formHeight;
            m_fields.showKept(state->values);
        }
        // This path never waits, so the cached form is in place when the call returns, and
        // changed() is not emitted here.
        co_return;
    }

    // Identifies this load. Going from section A to B and back to A makes sectionID match again,
    // but sectionWidgets is then a new list, so the first load still counts as stale.
    const WidgetListPtr target = sectionWidgets;
    const HttpCancelPtr cancel = std::make_shared<HttpCancel>();
    m_loadCancel = cancel;
    // A reply that arrives after another section (or a reload) was opened, or
    // after the page was left, is dropped.
    auto stale = [&]() { return !self || cancel->isCancelled() || sectionID != id || sectionWidgets != target; };
    // Ends a load with an error the page can show. The caches are not touched, and sectionWidgets
    // stays the list this load started with.
    auto fail = [&](const QString &why) {
        logger().e(QStringLiteral("GetSectionForm: ") + why);
        sectionLoadFailed = true;
        emit changed();
    };

    const Headers headers = m_session.requestHeaders({httpHeader("SectionID", id)});
    const QByteArray noBody;
    const std::shared_ptr<HttpBodySource> noStream;
    const QByteArray method = "GET";
    const QByteArray toolsPath = "/mobile~tools/GetSectionTools";
    // Only the success of this request matters here; its body is not read. If it fails, the form
    // is not requested.
    const FormSession::Reply tools = co_await m_session.send(method, toolsPath, headers, noBody, noStream, cancel);
    if (stale()) {
        if (self)
            logger().i(QStringLiteral("GetSectionForm: section %1 left before its form came").arg(id));
        co_return;
    }
    if (!tools.ok()) {
        fail(tools.drawerText());
        co_return;
    }
    const QByteArray formPath = "/mobile~forms/GetSectionForm?";
    const FormSession::Reply reply = co_await m_session.send(method, formPath, headers, noBody, noStream, cancel);
    if (stale()) {
        if (self)
            logger().i(QStringLiteral("GetSectionForm: section %1 left before its form came").arg(id));
        co_return;
    }
    if (!reply.ok()) {
        fail(reply.drawerText());
        co_return;
    }
    // Decoded off the UI thread, as the command replies are.
    const QByteArray formBytes = reply->body;
    // The worker captures its own copy of the bytes, so it depends neither on the reply nor on
    // this object, which may be gone before decoding ends.
    QFuture<Result<PersonalAccountModel>> decoding = QtConcurrent::run([formBytes] { return decodeForm(formBytes); });
    Result<PersonalAccountModel> decoded = co_await decoding;
    if (stale()) {
        if (self)
            logger().i(QStringLiteral("GetSectionForm: section %1 left before its form came").arg(id));
        co_return;
    }
    if (!decoded) {
        fail(decoded.error());
        co_return;
    }
    PersonalAccountModel doc = std::move(decoded).value();
    m_session.setLastReply(ReplyText::headOf(reply->body));
    if (Logger::writes())
        logger().i(QStringLiteral("GetSectionForm: ") + m_session.lastReply().toString());

    // A body of exactly "{}" means there is no form to lay out. The placeholder is shown but not
    // cached, so the next visit asks the server again.
    if (reply->body == "{}") {
        m_fields.clearEditors();
        sectionWidgets = newWidgetList();
        sectionWidgets->append(m_layout.widgetFactory().sectionPlaceholder());
        emit changed();
        co_return;
    }

    // Both sizes are parsed before the form name or the editors change, so a bad size fails the
    // load without mixing two forms in the fields.
    const auto width = parseSize(doc.form.width);
    const auto height = parseSize(doc.form.height);
    if (!width || !height) {
        fail(QStringLiteral("размер формы не число: \"%1\" x \"%2\"").arg(doc.form.width, doc.form.height));
        co_return;
    }
    formWidth = *width;
    formHeight = *height;
    m_fields.setFormName(doc.form.name);
    m_session.blocked();
    LayoutResult laid = LayoutExtent{};
    qsizetype toMake = 0;
    {
        // The new form's values, notified once.
        const FormFields::Update update(m_fields);
        m_fields.clearEditors();
        laid = m_layout.recordForm(doc.form, sectionWidgets, doc.form.popupMenu, formWidth, toMake);
    }
    // The widgets of a big form come over several turns of the event loop.
    const QList<PopupMenu> menus = doc.form.popupMenu;
    const double laidWidth = formWidth;
    co_await m_layout.makeWidgets(doc.form, sectionWidgets, menus, laidWidth, toMake);
    if (!self)
        co_return;
    // Pairs with blocked() above and therefore comes before the stale and error checks, so that
    // neither early return leaves the session blocked.
    m_session.unblocked();
    if (stale()) {
        logger().i(QStringLiteral("GetSectionForm: section %1 left while its form was laid out").arg(id));
        co_return;
    }
    if (!laid.ok()) {
        fail(laid.error());
        co_return;
    }
    progID = floatingProgID(doc.form).value_or(QString());
    // The four maps are written together, and only for a form that was laid out completely. The
    // field values start empty here; saveSectionState() fills them in when the section is left.
    sectionCache.insert(id, sectionWidgets);
    sectionNames.insert(id, doc.name);
    sectionProgIDs.insert(id, progID);
    sectionStates.insert(id, SectionFormState{formWidth, formHeight, {}});
    emit changed();
}

// Tells the server which section is open. The query is built before the wait, so a later switch
// does not alter it, and a failure is only logged without stopping the form load.
QCoro::Task<> FormSections::setActiveSection()
{
    QPointer<FormSections> self(this);
    const QByteArray query = "/mobile~project/SetActiveSection?LicGUID=" + encodeComponent(m_session.licGUID) +
                             "&SectionID=" + encodeComponent(sectionID);
    const QByteArray method = "GET";
    const Headers headers = m_session.requestHeaders({}, false);
    const FormSession::Reply reply = co_await m_session.send(method, query, headers);
    if (!self)
        co_return;
    if (!reply.ok()) {
        logger().e(QStringLiteral("SetActiveSection: ") + reply.drawerText());
        co_return;
    }
    m_session.setLastReply(ReplyText::headOf(reply->body));
}

void FormSections::clearFormOnSection()
{
    if (!clearFormPending)
        return;
    // Cleared before changed() and the reload, so a listener that calls back into this method
    // returns at the first check instead of starting a second reload.
    clearFormPending = false;
    // The new list no longer matches the cached one, so saveSectionState(), called by the reload,
    // does not store the values of the form being dropped.
    sectionWidgets = newWidgetList();
    emit changed();
    getSectionForm(sectionID, true);
}

// Replaces the open section's form with the one in the reply. The sizes are checked first, then
// the shown state is set aside, the new form is laid out in a fresh list, and a failed layout puts
// the old state back.
QCoro::Task<Result<>> FormSections::layOutSectionReply(ButtonModel &reply)
{
    QPointer<FormSections> self(this);
    PAForm &form = reply.form;
    // A form that cannot be laid out leaves the one shown, with its values;
    // with none shown the page says the load failed, so back leads on.
    auto keepShown = [this](const QString &why) {
        if (!sectionWidgets || sectionWidgets->isEmpty())
            sectionLoadFailed = true;
        emit changed();
        return Failure{why};
    };
    const auto width = parseSize(form.width);
    if (!width)
        co_return keepShown(QStringLiteral("ширина формы не число: \"%1\"").arg(form.width));
    const auto height = parseSize(form.height);
    if (!height)
        co_return keepShown(QStringLiteral("высота формы не число: \"%1\"").arg(form.height));
    // The layout writes the field values as it goes.
    const WidgetListPtr shownWidgets = sectionWidgets;
    const bool shownFailed = sectionLoadFailed;
    const double shownWidth = formWidth;
    const double shownHeight = formHeight;
    const QString shownName = m_fields.formName;
    FieldValues shownValues = m_fields.values();
    // The new list also outdates a getSectionForm() still under way: its target no longer equals
    // sectionWidgets, so its result is dropped.
    sectionWidgets = newWidgetList();
    sectionLoadFailed = false;
    formWidth = *width;
    formHeight = *height;
    m_fields.setFormName(form.name);
    m_session.blocked();
    LayoutResult laid = LayoutExtent{};
    qsizetype toMake = 0;
    {
        // The new form's values, notified once; a failed layout puts the shown ones back.
        const FormFields::Update update(m_fields);
        m_fields.clearEditorValues();
        laid = m_layout.recordForm(form, sectionWidgets, form.popupMenu, formWidth, toMake);
        if (!laid.ok()) {
            m_fields.setFormName(shownName);
            m_fields.setValues(std::move(shownValues));
        }
    }
    if (laid.ok()) {
        // The widgets of a big form come over several turns of the event loop.
        const WidgetList *laidInto = sectionWidgets.get();
        const QList<PopupMenu> menus = form.popupMenu;
        const double width = formWidth;
        co_await m_layout.makeWidgets(form, sectionWidgets, menus, width, toMake);
        if (!self)
            co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
        // getSectionForm() installs a new list whenever it opens a section, so a switch of section
        // shows up here too. Nothing is restored or cached, because the state now belongs to the
        // newer form.
        if (sectionWidgets.get() != laidInto) {
            // A newer form took the page meanwhile.
            m_session.unblocked();
            co_return Failure{QStringLiteral("форма заменена другой, пока строилась")};
        }
    }
    m_session.unblocked();
    if (!laid.ok()) {
        // Restored before keepShown(), which looks at sectionWidgets to decide whether the load
        // counts as failed and then notifies.
        sectionWidgets = shownWidgets;
        sectionLoadFailed = shownFailed;
        formWidth = shownWidth;
        formHeight = shownHeight;
        co_return keepShown(laid.error());
    }
    progID = form.floatingButton ? form.floatingButton->progID.toString() : QString();
    // Overwrites the section's cache entry, so coming back to the section shows this form and not
    // the one first loaded.
    sectionCache.insert(sectionID, sectionWidgets);
    sectionNames.insert(sectionID, form.name);
    sectionProgIDs.insert(sectionID, progID);
    sectionStates.insert(sectionID, SectionFormState{formWidth, formHeight, {}});
    emit changed();
    co_return Result<>{};
}

QCoro::Task<Result<>> FormSections::commandClearFormOnSection(const ButtonModel &, const Params &, QString rid,
                                                              QPointer<QWidget> ctx)
{
    // Only a mark: the reload itself starts in clearFormOnSection(), which leaves the current form
    // in place for the commands that follow.
    clearFormPending = true;
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

void FormSections::leaveSection(const QString &id)
{
    // Only the open section can have a live load, because getSectionForm() cancels the previous
    // one when it starts. For any other ID, just the events are ended.
    if (id == sectionID) {
        if (const HttpCancelPtr load = m_loadCancel)
            load->cancel();
    }
    // take() also removes the handle, so the next event of this section gets a fresh one instead
    // of one already cancelled.
    if (const HttpCancelPtr events = m_eventCancels.take(id))
        events->cancel();
}

QCoro::Task<Result<>> FormSections::sendEvent(QByteArray pathAndQuery, Headers headers, QString section,
                                              QWidget *context)
{
    QPointer<FormSections> self(this);
    // The wait lasts until the interpreter is done with the reply.
    BusyHold hold = m_session.busy();
    // All events of a section share one handle, made on first use, so leaveSection() ends them
    // with a single cancel().
    HttpCancelPtr &own = m_eventCancels[section];
    if (!own)
        own = std::make_shared<HttpCancel>();
    // A copy of the pointer is used across the wait. The reference into the hash could dangle by
    // then, as other sections add entries and leaveSection() takes them out.
    const HttpCancelPtr cancel = own;
    const QByteArray method = "GET";
    const QByteArray noBody;
    // sendCommand() is given an empty hold, because the real one stays in this coroutine until the
    // result has been dealt with.
    BusyHold noHold;
    const Result<> result = co_await m_interpreter.sendCommand(method, pathAndQuery, headers, noBody, context, true,
                                                               false, std::move(noHold), cancel);
    if (!self)
        co_return result;
    if (!result.ok()) {
        logger().e(QStringLiteral("ElementEvent: ") + result.error());
        m_session.setLastReply(result.error());
    }
    hold.release();
    co_return result;
}

// The parameter sectionID hides the member of the same name, so the event carries the section its
// caller names, even if another one is open by now.
QCoro::Task<> FormSections::elementEvent(QString name, QString sectionID, QString tag, ElementRef element,
                                         QString checked, std::optional<QString> text, QWidget *context)
{
    // "Size" joins the four texts as they are: left 10, top 20, width 100 and height 30 give
    // "10,20,100,30".
    Headers own{httpHeader("SectionID", sectionID), httpHeader("Tag", tag),
                httpHeader("Size", element.left + u',' + element.top + u',' + element.width + u',' + element.height)};
    if (checked != u"2")
        own.append(httpHeader("Checked", checked));
    if (!m_modals.path.isEmpty())
        own.append(httpHeader("Path", m_modals.path));
    own.append(httpHeader("ZHT", QStringLiteral("1")));
    const Headers headers = m_session.requestHeaders(own);

    m_certificates.setCertificateMode(false);
    // A button whose "Yscroll" is "-1" keeps the modal form's scroll offset; any other button
    // resets it to 0. Elements that are not buttons leave it alone.
    if (element.isButton && element.verticalScroll != u"-1")
        m_modals.setScrollOffset(0);

    QByteArray query = "/mobile~forms/ElementEvent?Name=" + encodeComponent(name);
    // An empty text differs from none: a cleared editor still sends "&Text=" with nothing after
    // it, while nullopt leaves the parameter out.
    if (text)
        query += "&Text=" + encodeComponent(*text);
    co_await sendEvent(query, headers, sectionID, context);
}

QCoro::Task<> FormSections::sendEditorValue(QString name, QString value, QString tag, ElementRef element,
                                            QWidget *context)
{
    QPointer<FormSections> self(this);
    // Stored before the event is sent, so the field already holds the new value while the reply is
    // being handled. The notification below follows even if the event failed, since elementEvent()
    // returns no result.
    m_fields.storeEditorValue(name, value);
    const QString noChecked = QStringLiteral("2");
    co_await elementEvent(name, sectionID, tag, element, noChecked, value, context);
    if (!self)
        co_return;
    m_fields.notifyValues();
}

// The event of a popup menu item: the item's name goes as "Name" and the sender in a header of its
// own. Unlike elementEvent(), it sends neither "Checked" nor "Text" and does not touch the modal
// scroll offset.
QCoro::Task<> FormSections::popupElementEvent(QString itemName, QString sectionID, QString tag, ElementRef element,
                                              QString sender, QWidget *context)
{
    Headers own{httpHeader("SectionID", sectionID),
                {QByteArray("Sender"), encodeComponent(sender)},
                httpHeader("Tag", tag),
                httpHeader("Size", element.left + u',' + element.top + u',' + element.width + u',' + element.height)};
    if (!m_modals.path.isEmpty())
        own.append(httpHeader("Path", m_modals.path));
    own.append(httpHeader("ZHT", QStringLiteral("1")));
    const Headers headers = m_session.requestHeaders(own);

    m_certificates.setCertificateMode(false);
    const QByteArray query = "/mobile~forms/ElementEvent?Name=" + encodeComponent(itemName);
    co_await sendEvent(query, headers, sectionID, context);
}

QCoro::Task<Result<ItemListModel>> FormSections::loadElementList(QString name)
{
    QPointer<FormSections> self(this);
    // The GUID travels in the address here, not as a header.
    const QByteArray query = "/mobile~forms/ElementEvent?LicGUID=" + encodeComponent(m_session.licGUID) +
                             "&Name=" + encodeComponent(name) + "&Path=" + encodeComponent(m_modals.path) +
                             "&et=list&List=1";
    m_session.blocked();
    const Headers headers = m_session.requestHeaders({}, false);
    const QByteArray method = "GET";
    const FormSession::Reply reply = co_await m_session.send(method, query, headers);
    if (!self)
        co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
    // Lifted as soon as the reply is in, before parsing, so the returns below need no unblocking
    // of their own.
    m_session.unblocked();
    QString error = reply.drawerText();
    if (reply.ok()) {
        const QByteArray bytes = reply->body;
        const std::shared_ptr<JsonDocument> doc = co_await parseJsonInBackground(bytes);
        if (!self)
            co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
        if (doc->ok()) {
            m_session.setLastReply(ReplyText::headOf(reply->body));
            ItemListModel list = ItemListModel::fromJson(doc->root());
            // Asked a second time because building the list from the parsed document can itself
            // record an error; the first check covers only the parsing.
            if (doc->ok())
                co_return list;
            error = doc->error();
        } else {
            error = QStringLiteral("Ответ сервера не разобран: ") + doc->error();
        }
    }
    logger().e(QStringLiteral("element list: ") + error);
    m_session.setLastReply(error);
    co_return Failure{error};
}

// Goes straight to sendCommand() and not through sendEvent(), so no cancel handle is registered
// and leaveSection() does not end it. blocked() and unblocked() bracket the request here in place
// of a busy hold.
QCoro::Task<> FormSections::elementEventAddress(QString name, QString tag, QWidget *context)
{
    QPointer<FormSections> self(this);
    // "Path" goes even when it is empty; no "SectionID", "Size" or "Checked".
    const Headers headers = m_session.requestHeaders(
        {httpHeader("Tag", tag), httpHeader("Path", m_modals.path), httpHeader("ZHT", QStringLiteral("1"))});
    m_session.blocked();
    const QByteArray query = "/mobile~forms/ElementEvent?Name=" + encodeComponent(name);
    const QByteArray method = "GET";
    const QByteArray noBody;
    const Result<> result = co_await m_interpreter.sendCommand(method, query, headers, noBody, context, false);
    if (!self)
        co_return;
    if (!result.ok()) {
        logger().e(QStringLiteral("ElementEvent: ") + result.error());
        m_session.setLastReply(result.error());
    }
    // Reached after success and failure alike; only a destroyed object skips it, as m_session can
    // then no longer be used.
    m_session.unblocked();
}
