/*
 * Makes each model on its first request, hands out the same one afterwards, and remembers the
 * widget that currently hosts pages.
 */
#include "models/app_context.h"

#include <QWidget>

#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/image_button_model.h"
#include "models/image_model.h"
#include "models/load_model.h"
#include "models/page_host.h"
#include "models/param_model.h"
#include "models/theme_model.h"

AppContext::AppContext(QObject *parent) : QObject(parent) {}

AppContext::~AppContext()
{
    // Newest first, so a model outlives those that asked for it while being constructed: it
    // entered the list before them. Deleting a child also removes it from its QObject parent, so
    // none is deleted twice.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        delete *it;
}

// The slot is filled only after T's constructor returns, so that constructor must not ask for its
// own model.
template <typename T>
T &AppContext::get(T *&slot)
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

// A widget whose own destructor has run is no longer a PageHost: the cast
// finds nothing while its QWidget base takes its pages down.
PageHost *AppContext::pageHost() const { return dynamic_cast<PageHost *>(m_pageHost.data()); }

// pageHost() casts this widget back, so dialogContext() has to return an object that is itself a
// PageHost.
void AppContext::setPageHost(PageHost *host) { m_pageHost = host ? host->dialogContext() : nullptr; }
