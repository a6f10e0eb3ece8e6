#include "models/notification_days.h"

void markSameDay(QList<NotificationItem> &items)
{
    QString remembered;
    for (NotificationItem &item : items) {
        if (item.time.isEmpty())
            continue;
        // A time shorter than a day and month is compared as it stands.
        const QString day = item.time.left(5);
        item.isSameDay = day == remembered;
        remembered = day;
    }
}
