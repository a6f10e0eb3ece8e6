#pragma once

#include <QList>

#include "json_models/notification.h"

// Marks each dated item whose day and month equal the dated item before it.
void markSameDay(QList<NotificationItem> &items);
