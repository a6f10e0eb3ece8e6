#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class Navigator;
class Splash;

// The one window of 410 by 720 that holds the navigator; where the screen's
// free height (after scaling and panels) is smaller, it takes that height,
// less the window manager's frame once it is known, and the pages scroll.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 720;
    // Below this the pages are not laid out for; the window keeps it.
    static constexpr int kMinHeight = 360;

    // The window height for a free screen height and a frame (title bar
    // and borders) of the given height.
    static int fittedHeight(int availableHeight, int frameHeight);

    explicit MainWindow(AppContext *context, QWidget *parent = nullptr);
    Navigator *navigator() const { return m_navigator; }

    // The splash over everything until removeSplash().
    void keepSplash();
    void removeSplash();
    bool hasSplash() const { return !m_splash.isNull(); }

protected:
    void showEvent(QShowEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void fitToScreen();
    // Fits again when the frame is no longer the one fitted for.
    void fitToNewFrame();
    void showFormMessage(const QString &title, const QString &text, QObject *context);

    AppContext *m_context;
    Navigator *m_navigator;
    QPointer<Splash> m_splash;
    bool m_watchingScreen = false;
    int m_fittedFrame = 0; // the frame height the window was last fitted for
};
