#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data_parsers/result.h"
#include "json_models/dialog_params_model.h"
#include "json_models/item_list_model.h"
#include "json_models/params_items.h"
#include "models/http_factory/http_client_factory.h"
#include "models/session_identity.h"

class AppContext;
class PageHost;
class QWidget;

// One row of the open parameter dialog, in display order. The page makes the
// widget of each row; the model only says which.
struct ParamRow {
    enum class Kind { Spacer, Calendar, Ellipsis, Buttons };
    Kind kind = Kind::Spacer;
    int height = 0;   // Spacer: its height
    DialogItems item; // Calendar and Ellipsis: the parameter

    static ParamRow spacer(int height) { return ParamRow{Kind::Spacer, height, {}}; }
};

// The parameter dialog's model.
// The session identity (url, licGUID, veskWebSrv) is copied in by the sign-in.
class ParamModel final : public QObject, public SessionIdentity {
    Q_OBJECT
public:
    explicit ParamModel(AppContext *context = nullptr, QObject *parent = nullptr);

    // --- The open parameter dialog ---
    QString path;         // its "Path"
    QString requestID;    // the server request its buttons answer
    QList<ParamRow> rows; // replaced as a whole; rowsVersion counts the replacements
    QList<Item> values;   // the value list last asked for by a row
    // Values and switch states by parameter ID (the number in "ID").
    QMap<qint64, QString> paramValues;
    QMap<qint64, QString> paramValues2;
    QPointer<QWidget> element; // the open dialog's page
    QString caption;
    bool dialogLoading = false; // a new dialog is loading; its page shows a spinner
    int rowsVersion = 0;

    // The session's one HTTP client, set by the session model.
    HttpClient http;

    // Loads the dialog description and builds the rows. A call for another page
    // or request starts a new dialog: the rows and switch states of the
    // previous one are dropped at once. The section ID is not used.
    QCoro::Task<> getParamDialogs(QString sectionID, QString path, QString requestID, QWidget *context);
    // Fills rows from a description; a failure (rows untouched) when a
    // parameter's "ID" or "EditStyle" is not a whole number.
    Result<> loadOutPutList(const DialogParamsModel &dialog, QList<ParamRow> &rows);
    // Sends one changed parameter; reloads the dialog when the reply asks for it.
    QCoro::Task<> setParamProperty(QString iD, QString objRef, QString value, QString listIndex, QString textChanged,
                                   QString checkState);
    // Loads one parameter's value list into values and notifies.
    QCoro::Task<> getParamValues(QString iD);

    // The dialog's answer ("1" for "Выбрать", "" for "Отмена"): removes its
    // page and answers the request that page stands for. A page closed any
    // other way answers "" by itself; each page answers once.
    void answer(QWidget *page, const QString &value);

    // The row kind of an "EditStyle"; nothing for a parameter without a row
    // (and for a text that is no whole number).
    static std::optional<ParamRow::Kind> rowKind(const QString &editStyle);

    // The text and switch state shown for a parameter ID text.
    QString valueOf(const QString &iD) const;
    void setValue(const QString &iD, const QString &value);
    // setValue, then notifies.
    void updateValue(const QString &iD, const QString &value);
    QString switchOf(const QString &iD) const;
    void setSwitch(const QString &iD, const QString &state);

    // --- Address search of address fields ---
    QList<ItemNumber> addresses; // matches of the latest search that answered
    QString current;             // address ID the server assigned last
    bool loading = false;        // a search or an assignment is under way
    // An address picker opens: searches started by an earlier picker fill
    // nothing any more. Returns the picker's number for getLazyList.
    int openAddressPicker();
    // The picker has closed: its searches still under way fill nothing.
    void closeAddressPicker(int picker);
    // Searches the addresses matching text for the picker (0: none open); a
    // reply to an older text than the latest one, or for a picker that has
    // closed, is dropped. Notifies when loading changes and on the result.
    QCoro::Task<> getLazyList(QString text, int picker = 0);
    // Has the server assign the address; an ID the reply names goes into current.
    // The address ID it named ("" when the reply had no "Current"), or why it failed.
    QCoro::Task<Result<QString>> getAssignAddress(QString key);

signals:
    void changed();
    // The last parameter change under way has been answered (and reloaded).
    void propertiesAnswered();

private:
    // Answers the dialog's request once no parameter change is under way.
    QCoro::Task<> answerWhenSettled(QString value, QString requestID);
    void setLoading(int delta);

    int m_searchSerial = 0;    // serial of the latest search started
    int m_pickers = 0;         // address pickers opened so far
    int m_openPicker = 0;      // the open address picker, 0 when none
    int m_addressRequests = 0; // address requests under way

    using Reply = Result<HttpReply>;
    using Headers = HttpHeaders;
    QCoro::Task<Reply> send(QByteArray pathAndQuery, Headers own);
    // An open dialog page and the request it answers.
    struct OpenDialog {
        QPointer<QWidget> page;
        QString requestID;
        bool seen = false; // it has been in the page stack
        bool answered = false;
    };
    void trackPage(QWidget *page, const QString &requestID);
    void pagesChanged();
    PageHost *pageHost() const;
    QWidget *navigatorContext() const;

    AppContext *m_context;
    QList<OpenDialog> m_open;
    QPointer<QWidget> m_watched; // the watched host's own widget
    int m_loadSerial = 0;
    int m_pendingProperties = 0; // setParamProperty calls under way, their reloads included
};
