#pragma once

#include <QObject>

class AppContext;

class ThemeModel final : public QObject {
    Q_OBJECT
public:
    explicit ThemeModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
