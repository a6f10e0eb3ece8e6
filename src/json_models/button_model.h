#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include "json_models/personal_account_model.h"
#include "json_models/raw_json_text.h"

class JsonValue;

// The arguments of a server command; every field is the text as sent.
struct Params final {
    QString text;
    QString message;
    QString dlgType;
    QString buttons;
    QString requestID;
    QString caption;
    QString docCfgID;
    QString docID;
    QString options; // from "Optinos"
    QString path;
    QString title;
    QString sections;
    QString count;
    QString index;
    QString fileName;
    QString serial;

    static Params fromJson(const JsonValue &obj);
    QJsonObject toJson() const;
};

// One server reply to an event or an answer: a command token with its
// arguments, and possibly a new form or a modal form's description.
struct ButtonModel final {
    ReplyText jsbody; // the whole reply text
    QString module;
    QString token;
    QString breake;
    Params params;
    RawJsonText rcdata; // a slice of the reply bytes when decodeReply read it
    QString result;
    PAForm form; // named "null_form" when the reply carries none
    QString closeAfterEvent;
    PersonalAccountModel jsonData; // named "null_form" when the reply carries none

    // The form of a reply without "Form".
    static PAForm nullForm();
    // The modal description of a reply without "jsonData".
    static PersonalAccountModel nullModal();

    static ButtonModel fromJson(const JsonValue &obj, const QString &text);
    QJsonObject toJson() const;
};

// Decodes a command reply: strict UTF-8, JSON, an object at the top.
Result<ButtonModel> decodeReply(const QByteArray &bytes);

// decodeReply on a worker thread; the coroutine resumes on the thread that
// awaits it. The worker touches nothing but the bytes it is given.
QCoro::Task<Result<ButtonModel>> decodeReplyInBackground(QByteArray bytes);
