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
class Navigator;

// The registry of the seven application models. Each is made on its first use
// and kept until the context goes away; they are destroyed in reverse order
// of creation. The context also knows the window's navigator.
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

    Navigator *navigator() const;
    void setNavigator(Navigator *navigator);

    // Names of the models made so far, in creation order (diagnostics, tests).
    QStringList createdModels() const;

private:
    template<typename T> T &get(T *&slot);

    AuthorizationModel *m_authorization = nullptr;
    FormModel *m_form = nullptr;
    ParamModel *m_param = nullptr;
    ThemeModel *m_theme = nullptr;
    ImageModel *m_image = nullptr;
    ImageButtonModel *m_imageButton = nullptr;
    LoadModel *m_load = nullptr;
    std::vector<QObject *> m_created;
    QPointer<Navigator> m_navigator;
};
