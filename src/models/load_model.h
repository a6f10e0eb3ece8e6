#pragma once

#include <QObject>

class AppContext;

// The busy flag of the form engine's server exchanges. It is one value, not a
// counter: the first exchange to end clears it.
class LoadModel final : public QObject {
    Q_OBJECT
public:
    explicit LoadModel(AppContext *context = nullptr, QObject *parent = nullptr);

    bool isBlocked() const { return m_isBlocked; }

    // Both notify even when the flag already had that value.
    void blocked();
    void unblocked();

signals:
    void changed();

private:
    AppContext *m_context;
    bool m_isBlocked = false;
};
