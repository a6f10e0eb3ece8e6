#pragma once

#include <QString>

// The address of `symbol` in the module `name`, a library built with the
// program and loaded on the first call, then kept loaded. The module is looked
// for next to the program, then in the build tree; never on a search path.
// Null, with `error` set, when it cannot be loaded; a failure is remembered.
void *resolveModuleSymbol(const char *name, const char *symbol, QString *error);
