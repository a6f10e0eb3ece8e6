#include "models/form_model.h"

#include "app/navigator.h"

// Records of the lists this model owns. Until a record's own header is in the
// tree, an empty stand-in keeps the lists buildable.
#if __has_include("json_models/params_items.h")
#include "json_models/params_items.h"
#else
struct Item {};
#endif
#if __has_include("json_models/tree_list_model.h")
#include "json_models/tree_list_model.h"
#else
struct TreeItems {};
#endif
#if __has_include("json_models/notification.h")
#include "json_models/notification.h"
#else
struct NotificationItem {};
#endif
#if __has_include("quorvit/models/certificate.h")
#include "quorvit/models/certificate.h"
#else
class Certificate {};
#endif

FormModel::FormModel(AppContext *context, QObject *parent)
    : QObject(parent), sectionWidgets(newWidgetList()), modalWidgets(newWidgetList()), treeExpanded(500, false),
      m_context(context)
{
}

FormModel::~FormModel() = default;

void FormModel::clearSections()
{
    sectionCache.clear();
    sectionNames.clear();
    sectionProgIDs.clear();
    sectionStates.clear();
}

void FormModel::setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory) { m_factory = std::move(factory); }

ElementWidgetFactory &FormModel::widgetFactory()
{
    if (!m_factory)
        m_factory = defaultElementWidgetFactory();
    return *m_factory;
}

QString FormModel::modalResultCode(int index)
{
    static const char *const codes[] = {"1", "2", "6", "7", "3", "4", "5", "12", "13", "14"};
    return index >= 0 && index < 10 ? QString::fromLatin1(codes[index]) : QString();
}
