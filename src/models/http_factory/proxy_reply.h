#pragma once

#include "models/http_factory/http_client_factory.h"

class QNetworkReply;

// Whether an error reply to a plain HTTP request sent through the user's
// proxy is the proxy's own (its refusal, or its failure to reach the server)
// rather than the server's error that the proxy passed on. HTTP does not tell
// them apart; the proxies do:
// - a "Proxy-Status" (RFC 9209) member with an "error" parameter;
// - squid's "X-Squid-Error";
// - a "Server" that one of the reply's "Via" entries names (the hop that
//   made the reply: squid names itself in both), or a proxy's own name in
//   "Server" or in the status line where the proxy adds no "Via" to its own
//   pages (tinyproxy's "Server: tinyproxy/…", privoxy's "403 Request blocked
//   by Privoxy").
// A reply passed on carries the server's "Server" and the proxy's "Via".
// The proxy's 407 is its challenge, told apart by Qt.
bool repliedByProxy(const QNetworkReply &reply);

// The failure a reply of the proxy's own means: its refusal of the
// credentials (tinyproxy answers a wrong password with its own 401), else
// its refusal of the request; None for a reply that is not the proxy's.
HttpFailure proxyReplyFailure(const QNetworkReply &reply);
