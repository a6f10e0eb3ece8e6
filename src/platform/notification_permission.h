#pragma once

#include <QCoroTask>

// The platform's permission to show notifications.
class NotificationPermission {
public:
    enum class Status { Granted, Denied };

    virtual ~NotificationPermission() = default;
    // The current state, as the platform answers it.
    virtual QCoro::Task<Status> status() = 0;
    // Asks the user; the answer is not awaited by anyone.
    virtual void request() = 0;
};

// The desktop has no such permission: notifications are always allowed.
class DesktopNotificationPermission final : public NotificationPermission {
public:
    QCoro::Task<Status> status() override;
    void request() override {}
};

// For tests: a given state and a count of requests.
class MemoryNotificationPermission final : public NotificationPermission {
public:
    explicit MemoryNotificationPermission(Status status) : m_status(status) {}
    QCoro::Task<Status> status() override;
    void request() override { ++m_requests; }
    int requests() const { return m_requests; }

private:
    Status m_status;
    int m_requests = 0;
};

// The start-up step: waits for the state; when it is denied, asks without
// waiting for the user's decision.
QCoro::Task<void> askNotificationPermission(NotificationPermission *permission);
