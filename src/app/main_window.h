#pragma once

#include <QWidget>

class AppContext;
class Navigator;

// The one window of 410 by 720 that holds the navigator.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(AppContext *context, QWidget *parent = nullptr);
    Navigator *navigator() const { return m_navigator; }

private:
    AppContext *m_context;
    Navigator *m_navigator;
};
