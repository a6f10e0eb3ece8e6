#include "models/form_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json_models/button_model.h"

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
class TreeItems {};
#endif
#if __has_include("json_models/notification.h")
#include "json_models/notification.h"
#else
struct NotificationItem {};
#endif

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_session(context)
{
    connect(&m_fields, &FormFields::changed, this, &FormModel::elementInputsChanged);
    connect(&m_switches, &FormSwitches::changed, this, &FormModel::elementInputsChanged);
}

FormModel::~FormModel() = default;
