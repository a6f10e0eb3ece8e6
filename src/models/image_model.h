#pragma once

#include <QObject>

class AppContext;

// Registered with the other models; holds nothing.
class ImageModel final : public QObject {
    Q_OBJECT
public:
    explicit ImageModel(AppContext *context = nullptr, QObject *parent = nullptr);

signals:
    void changed();

private:
    AppContext *m_context;
};
