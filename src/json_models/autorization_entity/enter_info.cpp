/*
 * Copies three texts of a parsed reply object into a plain record and keeps no state between
 * calls.
 */
#include "json_models/autorization_entity/enter_info.h"

#include "json_models/json_reader.h"

EnterInfo EnterInfo::fromJson(const JsonValue &map)
{
    EnterInfo e;
    e.status = map.text("status");
    e.veskwebsrv = map.text("veskwebsrv");
    e.licguid = map.text("licguid");
    // The next four results are dropped: the calls are made for the check of the value's kind
    // alone.
    map.text("params");
    map.text("desktop");
    map.text("browser");
    map.text("alias");
    return e;
}
