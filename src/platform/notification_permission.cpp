/*
 * Reads the notification permission and requests it only when denied; a null permission skips the
 * step.
 */
#include "platform/notification_permission.h"

QCoro::Task<NotificationPermission::Status> DesktopNotificationPermission::status() { co_return Status::Granted; }

QCoro::Task<NotificationPermission::Status> MemoryNotificationPermission::status() { co_return m_status; }

QCoro::Task<void> askNotificationPermission(NotificationPermission *permission)
{
    if (!permission)
        co_return;
    const NotificationPermission::Status status = co_await permission->status();
    // Used again after the await, so the object must outlive this coroutine.
    if (status == NotificationPermission::Status::Denied)
        permission->request();
}
