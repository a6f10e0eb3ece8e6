#include "models/app_context.h"

#include "ui/navigator.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/image_button_model.h"
#include "models/image_model.h"
#include "models/load_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"

AppContext::AppContext(QObject *parent) : QObject(parent) {}

AppContext::~AppContext()
{
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        delete *it;
}

template<typename T> T &AppContext::get(T *&slot)
{
    if (!slot) {
        slot = new T(this);
        m_created.push_back(slot);
    }
    return *slot;
}

AuthorizationModel &AppContext::authorization() { return get(m_authorization); }
FormModel &AppContext::form() { return get(m_form); }
ParamModel &AppContext::param() { return get(m_param); }
ThemeModel &AppContext::theme() { return get(m_theme); }
ImageModel &AppContext::image() { return get(m_image); }
ImageButtonModel &AppContext::imageButton() { return get(m_imageButton); }
LoadModel &AppContext::load() { return get(m_load); }

QStringList AppContext::createdModels() const
{
    QStringList names;
    for (QObject *o : m_created)
        names << QString::fromLatin1(o->metaObject()->className());
    return names;
}

Navigator *AppContext::navigator() const { return m_navigator; }
void AppContext::setNavigator(Navigator *navigator) { m_navigator = navigator; }
