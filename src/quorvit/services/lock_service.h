#pragma once

#include <QObject>

// The certificate page's busy flag: tells the user to wait, guards nothing.
class LockService final : public QObject {
    Q_OBJECT
public:
    explicit LockService(QObject *parent = nullptr) : QObject(parent) {}
    bool lock() const { return m_lock; }
    void setLock(bool value)
    {
        m_lock = value;
        emit changed();
    }
    void lockScreen() { setLock(true); }
    void unlockScreen() { setLock(false); }

signals:
    void changed();

private:
    bool m_lock = false;
};
