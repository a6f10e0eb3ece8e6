// libFuzzer target: any bytes read as one of the JSON records the client
// takes from the server (the first byte picks which, the rest is the reply):
// the parameter dialog and its values, trees and data sets, item lists,
// notifications, the region list, sections and images. A record reads what
// it can and marks its document failed; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "json_models/autorization_entity/enter_info.h"
#include "json_models/autorization_entity/region.h"
#include "json_models/autorization_entity/vorna_region.h"
#include "json_models/dialog_params_model.h"
#include "json_models/document_title_model.h"
#include "json_models/image_list.h"
#include "json_models/item_list_model.h"
#include "json_models/json_reader.h"
#include "json_models/notification.h"
#include "json_models/params_items.h"
#include "json_models/structure_model.h"
#include "json_models/tree_list_model.h"

namespace {

template <class Record>
void readAll(const JsonValue &list)
{
    list.forEachElement([](const JsonValue &e) {
        if (e.isObject())
            Record::fromJson(e);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t kind = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto doc = JsonDocument::parse(bytes);
    if (!doc->ok()) {
        if (doc->error().isEmpty())
            std::abort();
        return 0;
    }
    const JsonValue root = doc->root();
    switch (kind % 12) {
    case 0:
        DialogParamsModel::fromJson(root);
        break;
    case 1:
        DialogValues::fromJson(root);
        break;
    case 2:
        ParamsItems::fromJson(root);
        break;
    case 3:
        TreeListModel::fromJson(root);
        break;
    case 4:
        if (root.isObject())
            RecordSet::fromJson(root["RecordSet"]);
        break;
    case 5:
        ItemListModel::fromJson(root);
        break;
    case 6:
        NotificationPA::fromJson(root);
        break;
    case 7:
        readAll<Region>(root);
        break;
    case 8:
        StructureModel::fromJson(root);
        break;
    case 9:
        ImageList::fromJson(root);
        break;
    case 10:
        EnterInfo::fromJson(root);
        break;
    default:
        readAll<VornaRegion>(root);
        break;
    }
    // A document a record found wrong says why.
    if (!doc->ok() && doc->error().isEmpty())
        std::abort();
    return 0;
}
