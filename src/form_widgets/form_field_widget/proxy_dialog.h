#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include "ui/navigator.h"
#include "json_models/autorization_entity/proxy_data.h"

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SheetHeader;

namespace proxy_dialog {

// The proxy settings sheet: the state line, the on/off switch and the edit
// form of host, port, login and password. Each switch and each save is stored
// and the session's HTTP client is rebuilt with it.
class ButtonsContainerWidget final : public Overlay {
    Q_OBJECT
public:
    ButtonsContainerWidget(AppContext *app, const QString &serverAddress, QWidget *parent = nullptr);

    bool isEdit() const { return m_isEdit; }
    QLineEdit *hostController() const { return m_host; }
    QLineEdit *portController() const { return m_port; }
    QLineEdit *loginController() const { return m_login; }
    QLineEdit *passwordController() const { return m_password; }
    QLabel *stateLine() const { return m_state; }
    QPushButton *switchButton() const { return m_switch; }
    // Done once the stored setting has been read into the fields.
    bool isLoaded() const { return m_loaded; }

    static QString stateText(bool isOn, const QString &host, const QString &port);

signals:
    void loaded();
    void saved();

private:
    QCoro::Task<> loadData();
    void saveData();
    QCoro::Task<> toggle();
    QCoro::Task<> save();
    QCoro::Task<bool> store(ProxyData before);
    void rebuild();

    QPointer<AppContext> m_app;
    QString m_serverAddress; // kept as the caller gives it; not used
    SheetHeader *m_header;
    QLabel *m_state;
    QLabel *m_address;
    QPushButton *m_switch;
    QWidget *m_form;
    QPushButton *m_editButton;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_login;
    QLineEdit *m_password;
    bool m_isEdit = false;
    bool m_loaded = false;
    bool m_busy = false;
};

} // namespace proxy_dialog

// Opens the proxy sheet; completes when it closes.
QCoro::Task<> proxyDialog(Navigator *navigator, AppContext *app, QString serverAddress);
// The same, handing the sheet to the caller first (tests).
proxy_dialog::ButtonsContainerWidget *openProxyDialog(Navigator *navigator, AppContext *app,
                                                      const QString &serverAddress);
