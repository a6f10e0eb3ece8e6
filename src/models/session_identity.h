#pragma once

#include <QString>

// Who the session is and where: what the sign-in copies, as one value, into
// each model that sends the session's requests.
struct SessionIdentity {
    QString url;        // server base address
    QString licGUID;    // session GUID, header "LicGUID"
    QString veskWebSrv; // routing value, header "VeskWebSrv" when not ""

    SessionIdentity &sessionIdentity() { return *this; }
    const SessionIdentity &sessionIdentity() const { return *this; }
};
