#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class AuthorizationModel;
class FormModel;
class ParamModel;
class ThemeModel;
class ImageModel;
class ImageButtonModel;
class LoadModel;
class PageHost;
class QWidget;

// The registry of the seven application models. Each is made on its first use
// and kept until the context goes away; they are destroyed in reverse order
// of creation. The context also knows the window's page host.
class AppContext final : public QObject {
    Q_OBJECT
public:
    explicit AppContext(QObject *parent = nullptr);
    ~AppContext() override;

    AuthorizationModel &authorization();
    FormModel &form();
    ParamModel &param();
    ThemeModel &theme();
    ImageModel &image();
    ImageButtonModel &imageButton();
    LoadModel &load();

    // Null once the host has begun to go away.
    PageHost *pageHost() const;
    void setPageHost(PageHost *host);

    // Names of the models made so far, in creation order (diagnostics, tests).
    QStringList createdModels() const;

private:
    template <typename T>
    T &get(T *&slot);

    AuthorizationModel *m_authorization = nullptr;
    FormModel *m_form = nullptr;
    ParamModel *m_param = nullptr;
    ThemeModel *m_theme = nullptr;
    ImageModel *m_image = nullptr;
    ImageButtonModel *m_imageButton = nullptr;
    LoadModel *m_load = nullptr;
    std::vector<QObject *> m_created;
    QPointer<QWidget> m_pageHost; // the host's own widget
};
