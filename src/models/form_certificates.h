#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "json_models/raw_json_text.h"
#include "models/form_interpreter.h"
#include "models/form_session.h"

class Certificate;
class FormDataSets;
class Quorvit;
class QWidget;
struct ButtonModel;
struct Params;

// The local certificates, the server's certificate table and the signing
// package of the form session: the certificate list, the detached signature
// and the table behind "ShowDataSet" in certificate mode. The certificate
// choice sheet listens to changed().
class FormCertificates final : public QObject {
    Q_OBJECT
public:
    FormCertificates(FormSession &session, FormInterpreter &interpreter, FormDataSets &dataSets,
                     QObject *parent = nullptr);
    ~FormCertificates() override;

    bool certificateMode = false; // the next data set is the certificate table
    // Set by a certificate list, cleared by an element event; no screen shows it, so it does not notify.
    void setCertificateMode(bool on) { certificateMode = on; }
    bool certificatesLoaded = false;
    QList<Certificate> certificates; // local certificates matched to the server's table
    // The server's record index of each entry of certificates, in step with it.
    QList<int> certificateRecords;
    std::shared_ptr<Quorvit> crypt; // the signing package, once made

    // Asks for a container password; nothing when the prompt was dismissed.
    using PasswordPrompt = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
    // Binds the interpreter's certificate services to the calls below.
    void installCertificateServices(PasswordPrompt passwordDialog);
    // "GetCertificateList": one line per stored certificate, "" when none is
    // stored; fails when the provider or the store failed (the user is told).
    QCoro::Task<Result<QString>> getCertificateList();
    // "ClientSignStream": the Base64 detached CMS signed data of rcdata made
    // with the certificate of serial; fails when refused or failed (the user is told).
    QCoro::Task<Result<QString>> clientSignStream(QWidget *context, QString serial, RawJsonText rcdata,
                                                  PasswordPrompt passwordDialog);
    // One part of the certificate table: the reply's "RecordCount", or why the
    // request failed (the text the developer drawer shows).
    QCoro::Task<Result<qint64>> postHandleTableCertificate(QString path, QString command, qint64 count);
    // Fields, layout and records of the certificate table, or the failure of the request that failed.
    QCoro::Task<Result<>> loadCertificateTable(QString path);

    // Command handlers; each runs awaited by the interpreter, so reply and p outlive it.
    QCoro::Task<Result<>> commandGetCertificateList(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandClientSignStream(const ButtonModel &reply, const Params &p, QString rid,
                                                  QPointer<QWidget> ctx);
    // "ShowDataSet" in certificate mode: the choice sheet over the certificate table.
    QCoro::Task<Result<>> commandShowDataSet(const Params &p, QString rid, QPointer<QWidget> ctx);

signals:
    void changed();

private:
    void clearCertificates();

    FormSession &m_session;
    FormInterpreter &m_interpreter;
    FormDataSets &m_dataSets;
};
