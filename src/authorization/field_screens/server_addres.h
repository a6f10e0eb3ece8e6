#pragma once

#include <QWidget>

class AppContext;
class QVBoxLayout;
class QPushButton;
class SigninAppBar;
class SigninField;

// "Сервера": the user's own servers, with add, edit and delete; a tap on a
// server closes the page with that VornaRegion, the back arrow with nothing.
class ServerAddres final : public QWidget {
    Q_OBJECT
public:
    explicit ServerAddres(AppContext *context, QWidget *parent = nullptr);

    bool addFormShown() const { return m_addFormShown; }
    bool editFormShown() const { return m_editFormShown; }
    int editIndex() const { return m_editIndex; }

    void rebuild();

private:
    void sendDataBack(const QVariant &value);
    QWidget *makeForm(const QString &confirm, bool edit);
    // Puts the focus on the first field of the shown form of this name.
    void focusFormField(const QString &form);

    AppContext *m_ctx;
    QString m_nameInput;
    QString m_hostInput;
    bool m_addFormShown = false;
    bool m_editFormShown = false;
    int m_editIndex = 0;

    SigninAppBar *m_bar;
    QWidget *m_box;
    QVBoxLayout *m_list;
    QList<QWidget *> m_items;
};
