#pragma once

#include <QWidget>

class AppContext;
class Navigator;
class QVBoxLayout;
class SigninAppBar;

// "Регионы": the downloaded region list; a tap closes the page with that
// Region, the back arrow with nothing.
class ServerUrl final : public QWidget {
    Q_OBJECT
public:
    ServerUrl(AppContext *context, QString url, QWidget *parent = nullptr);
    QString url() const { return m_url; }
    void rebuild();

private:
    void sendDataBack(const QVariant &value);

    AppContext *m_ctx;
    QString m_url;
    SigninAppBar *m_bar;
    QWidget *m_box;
    QVBoxLayout *m_list;
    QList<QWidget *> m_cards;
};
