#pragma once

#include <QString>
#include <QStringList>

#include "data_parsers/result.h"

// The address of `symbol` in the module `name`, a library built with the
// program and loaded on the first call, then kept loaded. The module is looked
// for in moduleDirectories() of the program's folder; never on a search path.
// The failure says why it cannot be loaded; a failure is remembered.
Result<void *> resolveModuleSymbol(const char *name, const char *symbol);

// The folders a program in `programDir` looks for modules in, in order: its
// own folder (lk-client in the build tree), the installed modules' folder
// relative to it (<prefix>/bin/lk-client finds <prefix>/lib/lk), and, only
// for the build tree's own programs (the tests), the build tree's folder.
QStringList moduleDirectories(const QString &programDir);
