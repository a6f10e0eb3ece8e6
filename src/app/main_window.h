#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class Navigator;
class Splash;

// The one window of 410 by 720 that holds the navigator.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 720;

    explicit MainWindow(AppContext *context, QWidget *parent = nullptr);
    Navigator *navigator() const { return m_navigator; }

    // The splash over everything until removeSplash().
    void keepSplash();
    void removeSplash();
    bool hasSplash() const { return !m_splash.isNull(); }

private:
    void showFormMessage(const QString &title, const QString &text, QObject *context);

    AppContext *m_context;
    Navigator *m_navigator;
    QPointer<Splash> m_splash;
};
