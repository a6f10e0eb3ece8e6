#pragma once

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QWidget>

#include <array>


class AppContext;
class JsonValue;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SigninAppBar;
class SigninField;

// An organisation offered at registration.
struct InnObj {
    QString inn;
    QString name;
    static InnObj fromJson(const JsonValue &map);
    QString toString() const;
};

// A person of an organisation.
struct SnilsObj {
    QString snils;
    QString name;
    static SnilsObj fromJson(const JsonValue &map);
    QString toString() const;
};

// "Регистрация": a new account on the chosen region's server. The page uses
// the address it was given when it opened; the session model sends its
// requests.
class CreateAccount final : public QWidget {
    Q_OBJECT
public:
    CreateAccount(AppContext *context, QString url, QWidget *parent = nullptr);

    QString url() const { return m_url; }

    QCoro::Task<> requestInn();
    QCoro::Task<> requestSnils(QString inn);
    void runFilterInn(const QString &text);
    QCoro::Task<> reqestCreatePA();
    void showMessage(const QString &text);

    // The message for a create reply body (decoded as UTF-8, else Windows-1251).
    static QString createReplyMessage(const QByteArray &body);
    // The create request's body, members in the server's order.
    static QByteArray createBody(const QString &login, const QString &email, const QString &inn,
                                 const QString &password);

    const QList<InnObj> &shownOrganisations() const { return m_shown; }
    const QList<InnObj> &allOrganisations() const { return m_all; }
    QString inn() const { return m_inn; }
    bool organisationListOpen() const { return m_listOpen; }
    const std::array<QColor, 6> &fieldBorderColors() const { return m_colors; }
    const std::array<double, 6> &fieldBorderWidths() const { return m_widths; }

    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onRegister();
    void typed(int slot, const QString &text);

    AppContext *m_ctx;
    QString m_url;
    QList<InnObj> m_shown;
    QList<InnObj> m_all;
    QString m_login, m_email, m_inn, m_password;
    bool m_listOpen = false;
    bool m_passwordHidden = true;
    std::array<bool, 6> m_valid{};
    std::array<QColor, 6> m_colors;
    std::array<double, 6> m_widths{1, 1, 1, 1, 1, 1};

    SigninAppBar *m_bar;
    QWidget *m_box;
    SigninField *m_fields[4];
    QWidget *m_orgList;
    QVBoxLayout *m_orgLayout;
    QList<QWidget *> m_orgCards;
    QCheckBox *m_consent;
    QLabel *m_consentText;
    QPushButton *m_register;
};
