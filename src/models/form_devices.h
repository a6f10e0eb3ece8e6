#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/form_interpreter.h"
#include "models/form_session.h"

class QWidget;
struct ButtonModel;
struct Params;

// The NFC reader and the barcode scanner of the form session: the read loop
// that sends each tag's text to the server, one write, the scanned code's
// answer, and the commands behind them.
class FormDevices final : public QObject {
    Q_OBJECT
public:
    FormDevices(FormSession &session, FormInterpreter &interpreter, QObject *parent = nullptr);

    bool nfcScanning = false; // NFC reading is armed

    // "InitScanNFC": the read loop (one at a time); "WriteNFC": one write.
    QCoro::Task<> nfcStart(QWidget *context);
    QCoro::Task<> nfcSend(QString text, QWidget *context);
    QCoro::Task<> writeNfc(QWidget *context, QString text);
    bool nfcReading() const { return m_nfcReading; }
    // The scanned code to the server program waiting for it, as {"$content": code}.
    QCoro::Task<> barCodeRequest(QWidget *context, QString requestID, QString code);

    // Each runs awaited by the interpreter, so reply and p outlive it.
    QCoro::Task<Result<>> commandScanBarCode(const ButtonModel &reply, const Params &p, QString rid,
                                             QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandInitScanNFC(const ButtonModel &reply, const Params &p, QString rid,
                                             QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandStopScanNFC(const ButtonModel &reply, const Params &p, QString rid,
                                             QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandWriteNFC(const ButtonModel &reply, const Params &p, QString rid,
                                          QPointer<QWidget> ctx);

signals:
    void changed();

private:
    FormSession &m_session;
    FormInterpreter &m_interpreter;
    bool m_nfcReading = false; // a read loop runs
};
