#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

// Holds back the network thread for a reply whose length is not yet known to
// be within the limit: Qt reads at most bytes ahead of what was taken here.
// Called right after the request was handed to Qt, for every request: with
// or without a body of its own, the bound is in force before the answer
// (Qt 6.4 passes a size on to the network thread only once the request
// started, and every request starts from the event loop: the size is set by
// the next event). A bound set once the body was written (requestSent) comes
// as late as the UI thread is busy, while the answer is read unbounded.
void boundReadAhead(QNetworkReply *reply, qint64 bytes);

// The body of one reply, taken as it arrives and refused past the limit
// before it is held whole.
class ReplyBody final {
public:
    explicit ReplyBody(qint64 limit) : m_limit(limit) {}
    // Room for an announced length within the limit, taken at once: the body
    // then never grows by reallocation.
    void expect(qint64 length);
    // What has arrived, up to one byte past the limit; false once past it
    // (what was held is dropped).
    bool take(QNetworkReply *reply);
    bool tooLarge() const { return m_tooLarge; }
    qint64 size() const { return m_body.size(); }
    QByteArray release() { return std::move(m_body); }

private:
    qint64 m_limit;
    QByteArray m_body;
    bool m_tooLarge = false;
};
