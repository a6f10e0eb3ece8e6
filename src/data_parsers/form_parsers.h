#pragma once

#include <QString>

#include "data_parsers/logger.h"

// Base address of a server host: "http://" for a host with a port, else "https://".
QString urlHttp(const QString &host);
