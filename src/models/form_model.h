#pragma once

#include <QObject>

class AppContext;

class FormModel final : public QObject {
    Q_OBJECT
public:
    explicit FormModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
