#pragma once

#include <QObject>

class AppContext;

class ParamModel final : public QObject {
    Q_OBJECT
public:
    explicit ParamModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
