#pragma once

#include <QObject>

class AppContext;

class AuthorizationModel final : public QObject {
    Q_OBJECT
public:
    explicit AuthorizationModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
