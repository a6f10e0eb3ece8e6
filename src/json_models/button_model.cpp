/*
 * Decodes a server reply into a command with its arguments, and writes a smaller part of it back
 * as JSON. decodeReply() cuts a large "RCDATA" value out, parses the rest, fills the model through
 * fromJson() and then attaches the value as a slice of the original bytes. Failures met while
 * filling are collected in the document, so they are checked once more after fromJson().
 */
#include "json_models/button_model.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "json_models/form_elements/element_reader.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"

Params Params::fromJson(const JsonValue &obj)
{
    Params p;
    p.text = obj.text("Text");
    p.message = obj.text("Message");
    p.dlgType = obj.text("DlgType");
    p.buttons = obj.text("Buttons");
    p.requestID = obj.text("RequestID");
    p.caption = obj.text("Caption");
    p.docCfgID = obj.text("DocCfgID");
    p.docID = obj.text("DocID");
    // The key is spelled "Optinos" both here and in toJson(); under another spelling the value
    // would not be found.
    p.options = obj.text("Optinos");
    p.path = obj.text("Path");
    p.title = obj.text("Title");
    p.sections = obj.text("Sections");
    p.count = obj.text("Count");
    p.index = obj.text("Index");
    p.fileName = obj.text("FileName");
    obj.text("Command"); // checked like the others, kept nowhere
    p.serial = obj.text("Serial");
    return p;
}

// Writes nine of the sixteen fields. Text, title, sections, count, index, file name and serial are
// left out, so a round trip loses them.
QJsonObject Params::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("Message"), message);
    o.insert(QStringLiteral("DlgType"), dlgType);
    o.insert(QStringLiteral("Buttons"), buttons);
    o.insert(QStringLiteral("RequestID"), requestID);
    o.insert(QStringLiteral("Caption"), caption);
    o.insert(QStringLiteral("DocCfgID"), docCfgID);
    o.insert(QStringLiteral("DocID"), docID);
    o.insert(QStringLiteral("Optinos"), options);
    o.insert(QStringLiteral("Path"), path);
    return o;
}

// The name is the mark of an absent form, so code that asks whether a reply brought one has to
// compare it.
PAForm ButtonModel::nullForm()
{
    PAForm f;
    f.name = QStringLiteral("null_form");
    return f;
}

PersonalAccountModel ButtonModel::nullModal()
{
    PersonalAccountModel m;
    m.name = QStringLiteral("null_form");
    return m;
}

// The text is stored as given and not compared with obj; decodeReply() passes an empty one and
// sets jsbody itself afterwards.
ButtonModel ButtonModel::fromJson(const JsonValue &obj, const QString &text)
{
    ButtonModel b;
    b.jsbody = text;
    b.module = obj.text("Module");
    b.token = obj.text("Token");
    b.breake = obj.text("Break");
    b.rcdata = obj.text("RCDATA");
    b.result = obj.text("Result");
    b.closeAfterEvent = obj.text("CloseAfterEvent");

    const JsonValue params = obj["Params"];
    if (params.isObject())
        b.params = Params::fromJson(params);
    else if (!params.isAbsent())
        params.fail(QStringLiteral("expected an object"));

    const JsonValue form = obj["Form"];
    if (form.isObject())
        b.form = PAForm::fromJson(form);
    else if (form.isAbsent())
        b.form = nullForm();
    else
        form.fail(QStringLiteral("expected an object"));

    const JsonValue jsonData = obj["jsonData"];
    if (jsonData.isObject())
        b.jsonData = PersonalAccountModel::fromJson(jsonData, QString());
    else if (jsonData.isAbsent())
        b.jsonData = nullModal();
    else
        jsonData.fail(QStringLiteral("expected an object"));
    return b;
}

// Only the module, token, break and arguments are written; the forms, the result and RCDATA are
// not.
QJsonObject ButtonModel::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("Module"), module);
    o.insert(QStringLiteral("Token"), token);
    o.insert(QStringLiteral("Break"), breake);
    o.insert(QStringLiteral("Params"), params.toJson());
    return o;
}

Result<ButtonModel> decodeReply(const QByteArray &bytes)
{
    // "RCDATA" (a document to sign, a file) stays where it is in the reply
    // bytes: the rest is read without its content, and the value is a slice.
    const auto rcdata = RawJsonText::findTopLevelText(bytes, "RCDATA");
    QByteArray rest;
    if (rcdata) {
        // The second offset is where the tail begins. With offsets 100 and 900 in a reply of 1000
        // bytes, rest gets the first 100 and the last 100 bytes.
        rest.reserve(bytes.size() - (rcdata->second - rcdata->first));
        rest.append(QByteArrayView(bytes).first(rcdata->first));
        rest.append(QByteArrayView(bytes).sliced(rcdata->second));
    }
    const auto doc = JsonDocument::parse(rcdata ? rest : bytes);
    if (!doc->ok())
        return Result<ButtonModel>::failure(doc->error());
    const JsonValue root = doc->root();
    if (!root.isObject())
        return Result<ButtonModel>::failure(QStringLiteral("JSON: the document is not an object"));
    ButtonModel b = ButtonModel::fromJson(root, QString());
    // fromJson() returns a model even when a member has the wrong kind, so this second check is
    // what turns such a reply into a failure.
    if (!doc->ok())
        return Result<ButtonModel>::failure(doc->error());
    // The offsets count in bytes, not in rest, so the slice must be taken from the full reply.
    if (rcdata)
        b.rcdata = RawJsonText::slice(bytes, rcdata->first, rcdata->second);
    b.jsbody = ReplyText::fromUtf8(bytes);
    return Result<ButtonModel>::success(std::move(b));
}

// The array is taken by value and moved into the worker's lambda, so the decoding does not depend
// on how long the caller keeps its own.
QCoro::Task<Result<ButtonModel>> decodeReplyInBackground(QByteArray bytes)
{
    // No temporaries in the awaited expression: GCC 12 destroys them twice.
    QFuture<Result<ButtonModel>> future = QtConcurrent::run([bytes = std::move(bytes)] { return decodeReply(bytes); });
    Result<ButtonModel> result = co_await takeFromWorker(std::move(future));
    co_return result;
}
