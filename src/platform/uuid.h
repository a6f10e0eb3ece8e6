#pragma once

#include <QDateTime>
#include <QString>

// A version 1 (time-based) UUID in its 36-character text form. The node and
// the clock sequence come from the system's secure random generator, with
// the node's multicast bit set, so no hardware address is used and the value
// cannot be told from the time alone.
QString uuidV1();
// The same for a given time (tests).
QString uuidV1(const QDateTime &time);
