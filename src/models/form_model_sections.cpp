// Section forms, their caches and the element events.

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/query_encoding.h"

namespace {

using Header = QPair<QByteArray, QByteArray>;
Header header(const char *name, const QString &value) { return {QByteArray(name), value.toUtf8()}; }

// Empty when the form has no floating button; getSectionForm then stores an empty progID.
std::optional<QString> floatingProgID(const PAForm &form)
{
    if (form.floatingButton)
        return form.floatingButton->progID;
    return std::nullopt;
}

} // namespace

// Reduces whichever element the variant points to into a plain reference with its geometry.
ElementRef::ElementRef(const FElementRef &element)
{
    std::visit(
        [this](const auto *e) {
            // A null pointer leaves the members at their defaults.
            if (!e)
                return;
            using E = std::remove_cvref_t<decltype(*e)>;
            // Decided at compile time for each alternative: types having all four geometry members
            // are converted, the rest leave the reference at its defaults.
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

void FormModel::saveSectionState()
{
    // The open section's field values, kept with its cache entry.
    auto it = sectionStates.find(sectionID);
    // Saves only if the list on screen is the cached one. While a section is loading, or after
    // clearFormOnSection swapped in an empty list, the two differ and the saved values stay
    // untouched.
    if (it == sectionStates.end() || sectionCache.value(sectionID) != sectionWidgets)
        return;
    it->editorValues = editorValues;
    it->editorTags = editorTags;
    it->checkBoxValues = checkBoxValues;
    it->radioValues = radioValues;
}

// Opens a section, from the cache when allowed and otherwise by two requests in a row, tools and
// then form. Results are cached only after a successful layout. A failure sets sectionLoadFailed
// and emits changed().
QCoro::Task<> FormModel::getSectionForm(QString id, bool refresh)
{
    QPointer<FormModel> self(this);
    // Has to come before the lines below, which overwrite sectionID and sectionWidgets, the two
    // members it relies on.
    saveSectionState();
    sectionWidgets = newWidgetList();
    path.clear();
    sectionID = id;
    progID.clear();
    sectionLoadFailed = false;
    // Not awaited, so it runs beside the load. It reads sectionID as it starts, which is why the
    // new id is set first. A cached section is announced to the server as well.
    setActiveSection();

    const WidgetListPtr cached = sectionCache.value(id);
    if (cached && !refresh) {
        progID = sectionProgIDs.value(id);
        sectionWidgets = cached;
        // The section shows the size and field values of its own form.
        const auto state = sectionStates.constFind(id);
        if (state != sectionStates.cend()) {
            formWidth = state->formWidth;
            formHeight = state->formHeight;
            editorValues = state->editorValues;
            editorTags = state->editorTags;
            // Check box and radio values are merged into the current maps, overwriting equal keys
            // and keeping others, whereas the editor maps above are replaced whole.
            for (auto v = state->checkBoxValues.cbegin(); v != state->checkBoxValues.cend(); ++v)
                checkBoxValues.insert(v.key(), v.value());
            for (auto v = state->radioValues.cbegin(); v != state->radioValues.cend(); ++v)
                radioValues.insert(v.key(), v.value());
        }
        co_return;
    }

    // Identifies this particular load. If the user opens A, then B, then A again, sectionID
    // matches for the first load too, but the list differs, so its late reply is dropped.
    const WidgetListPtr target = sectionWidgets;
    // A reply that arrives after another section (or a reload) was opened is dropped.
    auto stale = [&]() { return !self || sectionID != id || sectionWidgets != target; };
    auto fail = [&](const QString &why) {
        logger().e(QStringLiteral("GetSectionForm: ") + why);
        sectionLoadFailed = true;
        emit changed();
    };

    const Headers headers = requestHeaders({header("SectionID", id)});
    // Only the success of this reply matters here: its body is not read, but a failure stops the
    // load before the form is requested.
    const Reply tools = co_await send("GET", "/mobile~tools/GetSectionTools", headers);
    if (stale()) {
        if (self)
            logger().i(QStringLiteral("GetSectionForm: section %1 left before its form came").arg(id));
        co_return;
    }
    if (!tools.ok) {
        fail(tools.error);
        co_return;
    }
    const Reply reply = co_await send("GET", "/mobile~forms/GetSectionForm?", headers);
    if (stale()) {
        if (self)
            logger().i(QStringLiteral("GetSectionForm: section %1 left before its form came").arg(id));
        co_return;
    }
    if (!reply.ok) {
        fail(reply.error);
        co_return;
    }
    DecodeResult<PersonalAccountModel> decoded = decodeForm(reply.body);
    if (!decoded) {
        fail(decoded.error());
        co_return;
    }
    PersonalAccountModel doc = std::move(decoded).value();
    lastReply = doc.jsbody;
    if (Logger::writes())
        logger().i(QStringLiteral("GetSectionForm: ") + lastReply);

    // An exact "{}" means there is no form to lay out. The placeholder goes into a fresh list, and
    // returning here skips the cache inserts below.
    if (reply.body == "{}") {
        editorValues.clear();
        editorTags.clear();
        sectionWidgets = newWidgetList();
        sectionWidgets->append(widgetFactory().sectionPlaceholder());
        emit changed();
        co_return;
    }

    // Both sizes are validated before any form member is changed, so a bad one leaves the previous
    // size and field values in place.
    const auto width = parseSize(doc.form.width);
    const auto height = parseSize(doc.form.height);
    if (!width || !height) {
        fail(QStringLiteral("размер формы не число: \"%1\" x \"%2\"").arg(doc.form.width, doc.form.height));
        co_return;
    }
    formWidth = *width;
    formHeight = *height;
    formName = doc.form.name;
    scrollControllers.insert(doc.form.name, std::make_shared<ScrollController>());
    editorValues.clear();
    editorTags.clear();

    blocked();
    const LayoutResult laid = loadOutPutList(doc.form, sectionWidgets, doc.form.popupMenu, formWidth);
    // Called before the result is examined, so a failed layout is unblocked too.
    unblocked();
    if (!laid.ok) {
        fail(laid.error);
        co_return;
    }
    progID = floatingProgID(doc.form).value_or(QString());
    sectionCache.insert(id, sectionWidgets);
    sectionNames.insert(id, doc.name);
    sectionProgIDs.insert(id, progID);
    // The field values start empty; saveSectionState fills them in from the open form when
    // getSectionForm is next called.
    sectionStates.insert(id, SectionFormState{formWidth, formHeight, {}, {}, {}, {}});
    emit changed();
}

// Tells the server which section is open. A failure is logged but does not mark the section as
// failed, so the form load goes on regardless.
QCoro::Task<> FormModel::setActiveSection()
{
    QPointer<FormModel> self(this);
    const QByteArray query = "/mobile~project/SetActiveSection?LicGUID=" + encodeComponent(licGUID) +
                             "&SectionID=" + encodeComponent(sectionID);
    const Reply reply = co_await send("GET", query, requestHeaders({}, false));
    if (!self)
        co_return;
    if (!reply.ok) {
        logger().e(QStringLiteral("SetActiveSection: ") + reply.error);
        co_return;
    }
    lastReply = QString::fromUtf8(reply.body);
}

void FormModel::clearFormOnSection()
{
    if (!clearFormPending)
        return;
    // Reset before the reload, so further calls do nothing until the flag is set again.
    clearFormPending = false;
    sectionWidgets = newWidgetList();
    emit changed();
    // Passing true bypasses the cache. The task is not awaited, so this method returns while the
    // load is still running.
    getSectionForm(sectionID, true);
}

// Keeps the model blocked from the sending until the interpreter has finished, as awaitInterpreter
// is true. unblocked() follows success and failure alike, and is skipped only when the model no
// longer exists.
QCoro::Task<EventResult> FormModel::sendEvent(QByteArray pathAndQuery, Headers headers, QWidget *context)
{
    QPointer<FormModel> self(this);
    blocked();
    const EventResult result = co_await sendCommand("GET", pathAndQuery, headers, {}, context, true);
    if (!self)
        co_return result;
    if (!result.ok) {
        logger().e(QStringLiteral("ElementEvent: ") + result.error);
        lastReply = result.error;
    }
    unblocked();
    co_return result;
}

// Builds and sends one element event. The sectionID parameter hides the member of that name, so
// the caller chooses the section.
QCoro::Task<> FormModel::elementEvent(QString name, QString sectionID, QString tag, ElementRef element, QString checked,
                                      std::optional<QString> text, QWidget *context)
{
    // Size is left, top, width and height joined by commas: 10, 20, 100 and 30 give
    // "10,20,100,30".
    Headers own{header("SectionID", sectionID), header("Tag", tag),
                header("Size", element.left + u',' + element.top + u',' + element.width + u',' + element.height)};
    // "2" serves as the mark for no check state: the header is then left out.
    if (checked != u"2")
        own.append(header("Checked", checked));
    if (!path.isEmpty())
        own.append(header("Path", path));
    own.append(header("ZHT", QStringLiteral("1")));
    const Headers headers = requestHeaders(own);

    m_certificates.certificateMode = false;
    if (element.isButton && element.verticalScroll != u"-1")
        modalScrollOffset = 0;

    QByteArray query = "/mobile~forms/ElementEvent?Name=" + encodeComponent(name);
    // An absent text and an empty one differ: the first sends no Text parameter, the second sends
    // it without a value.
    if (text)
        query += "&Text=" + encodeComponent(*text);
    co_await sendEvent(query, headers, context);
}

QCoro::Task<> FormModel::sendEditorValue(QString name, QString value, QString tag, ElementRef element, QWidget *context)
{
    QPointer<FormModel> self(this);
    // Stored before the request goes out, so the typed value stays in the model even if the event
    // fails.
    editorValues.insert(name, value);
    co_await elementEvent(name, sectionID, tag, element, QStringLiteral("2"), value, context);
    if (!self)
        co_return;
    emit changed();
}

// Like elementEvent, but for a popup menu item: Name carries the item and Sender the source. It
// sends neither Checked nor Text and leaves modalScrollOffset alone.
QCoro::Task<> FormModel::popupElementEvent(QString itemName, QString sectionID, QString tag, ElementRef element,
                                           QString sender, QWidget *context)
{
    Headers own{header("SectionID", sectionID),
                {QByteArray("Sender"), encodeComponent(sender)},
                header("Tag", tag),
                header("Size", element.left + u',' + element.top + u',' + element.width + u',' + element.height)};
    if (!path.isEmpty())
        own.append(header("Path", path));
    own.append(header("ZHT", QStringLiteral("1")));
    const Headers headers = requestHeaders(own);

    m_certificates.certificateMode = false;
    co_await sendEvent("/mobile~forms/ElementEvent?Name=" + encodeComponent(itemName), headers, context);
}
