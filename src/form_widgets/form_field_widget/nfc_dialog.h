#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppContext;
class Navigator;
class NfcTags;
class QLabel;
class QLineEdit;
class QPushButton;

// The developer's NFC test sheet: reads a tag's text records and writes one
// text record, without a server.
class NfcKitWidget final : public QWidget {
    Q_OBJECT
public:
    NfcKitWidget(AppContext *app, std::shared_ptr<NfcTags> nfc, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_textLabel; }
    QLabel *idLabel() const { return m_idLabel; }
    QPushButton *scanButton() const { return m_scan; }
    QPushButton *writeButton() const { return m_write; }
    QLineEdit *field() const { return m_field; }
    // Shown once an operation found no NFC reader.
    QLabel *statusLabel() const { return m_status; }

    QCoro::Task<> nfcStart();
    QCoro::Task<> nfcWrite();

signals:
    // An operation ended (tests wait on it).
    void operationEnded();

private:
    void redraw();
    // Whether there is a reader; the sheet says so when there is none.
    QCoro::Task<bool> readerThere();

    std::shared_ptr<NfcTags> m_nfc;
    QString m_tagText;
    QString m_tagId;
    QLabel *m_textLabel;
    QPushButton *m_scan;
    QLineEdit *m_field;
    QPushButton *m_write;
    QLabel *m_idLabel;
    QLabel *m_status;
};

// Opens the sheet over the top page; completes when it is closed.
QCoro::Task<> nfcDialog(Navigator *navigator, AppContext *app);
