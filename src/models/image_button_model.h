#pragma once

#include <QObject>

class AppContext;

class ImageButtonModel final : public QObject {
    Q_OBJECT
public:
    explicit ImageButtonModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
