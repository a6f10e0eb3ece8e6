#pragma once

#include <QObject>

class AppContext;

class LoadModel final : public QObject {
    Q_OBJECT
public:
    explicit LoadModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
