#pragma once

#include <QString>

#include "data_parsers/result.h"

// Who the session is and where: what the sign-in copies, as one value, into
// each model that sends the session's requests.
struct SessionIdentity {
    QString url;        // server base address
    QString licGUID;    // session GUID, header "LicGUID"
    QString veskWebSrv; // routing value, header "VeskWebSrv" when not ""

    SessionIdentity &sessionIdentity() { return *this; }
    const SessionIdentity &sessionIdentity() const { return *this; }
    // Still the session a request was sent in.
    bool isSession(const SessionIdentity &other) const
    {
        return url == other.url && licGUID == other.licGUID && veskWebSrv == other.veskWebSrv;
    }
    // Ends the session: nothing more is sent, and late replies are dropped.
    void endSession() { *this = SessionIdentity(); }
    // Why a request of an ended session failed.
    static inline const QString kSessionEnded = QStringLiteral("сеанс завершён");
    static Failure sessionEnded() { return Failure{FailureKind::SessionEnded, kSessionEnded}; }
};
