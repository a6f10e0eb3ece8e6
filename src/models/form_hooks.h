#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data_parsers/result.h"

class QWidget;
struct ButtonModel;
class RawJsonText;

// The screens that the command interpreter opens. Each hook is set by the code
// that owns the screen; a hook left empty is "not available yet", and the
// command then answers the server as if the screen had been cancelled (with a
// log line), so no server program is left waiting.
struct FormScreens {
    // "MessageBox": the server's message box; it answers by itself.
    std::function<void(QWidget *context, const ButtonModel &reply)> showMessage;
    // "ShowProgressDialog": opens the progress dialog and returns it; the
    // model registers it with the page host's screen keys.
    std::function<QWidget *(const ButtonModel &reply)> modalProgress;
    // "ExecuteModalDialog": a new modal form page for the reply (not yet pushed).
    std::function<QWidget *(const ButtonModel &reply)> modalDialog;
    // "ExecuteParamDialog": a new parameter dialog page (not yet pushed).
    std::function<QWidget *(const QString &sectionID, const QString &path, const QString &requestID)> paramDialog;
    // "ScanBarCode": the scanned text, nothing when closed without a code.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> barcodeDialog;
    // "ShowDataSet" with "DlgType" "2": the tree picker over FormDataSets::treeRows; it answers by itself.
    std::function<void(QWidget *context, const QString &path, const QString &requestID, const QString &title)>
        treeDialog;
    // "ShowDataSet" in certificate mode: the certificate choice sheet; it answers by itself.
    std::function<void(QWidget *context, const QString &requestID)> showSignBottomSheet;
    // "ShellExecute": the viewers (new pages, not yet pushed).
    std::function<QWidget *(const ButtonModel &reply)> pdfViewer;
    std::function<QWidget *(const ButtonModel &reply)> imageViewer;
    // The link question "Перейти по внешней ссылке?" under which the address is shown: yes or no.
    std::function<QCoro::Task<bool>(QWidget *context, const QString &address)> linkQuestion;
};

// The steps of commands whose work lives elsewhere (files, NFC, tables,
// signing). Each hook is set by the code that owns the work; an empty hook
// answers as the command's cancel or empty result, with a log line.
struct FormServices {
    // "ShellExecute" of a "…cfg" file: saves "RCDATA" as the configuration file.
    std::function<void(const ButtonModel &reply)> fileUpload;
    // "ShellExecute" of a link: asks the user, then opens the link.
    std::function<QCoro::Task<>(QWidget *context, const QString &link)> openLink;
    // "SelectFile": lets the user pick files and uploads them; answers by itself.
    std::function<void(QWidget *context, const QString &requestID)> filePick;
    // "InitScanNFC" and "WriteNFC".
    std::function<void(QWidget *context)> nfcStart;
    std::function<void(QWidget *context, const QString &text)> writeNfc;
    // "ShowDataSet" in certificate mode: loads the certificate table into
    // FormCertificates::certificates, or the failure of the request that failed.
    std::function<QCoro::Task<Result<>>(const QString &path)> loadCertificateTable;
    // "GetCertificateList": the answer text (one line per certificate), "" when none is stored.
    std::function<QCoro::Task<Result<QString>>(QWidget *context)> certificateList;
    // "ClientSignStream": the Base64 signed data of rcdata, or why it was refused.
    std::function<QCoro::Task<Result<QString>>(QWidget *context, const QString &serial, const RawJsonText &rcdata)>
        signStream;
};
