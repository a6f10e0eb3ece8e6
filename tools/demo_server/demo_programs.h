#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "fake_server.h"

// Server programs of other demos that the form demo's dialogue reaches: an
// element event the form demo does not know, and an answer to a request that
// it did not make, go to each program in turn; the first reply wins.
struct DemoProgram {
    std::function<std::optional<FakeReply>(const QString &elementName)> elementEvent;
    std::function<std::optional<FakeReply>(const QString &requestID, const QByteArray &body)> resume;

    static std::vector<DemoProgram> &all()
    {
        static std::vector<DemoProgram> list;
        return list;
    }
    static std::optional<FakeReply> event(const QString &elementName)
    {
        for (const DemoProgram &p : all())
            if (p.elementEvent)
                if (auto reply = p.elementEvent(elementName))
                    return reply;
        return std::nullopt;
    }
    static std::optional<FakeReply> answer(const QString &requestID, const QByteArray &body)
    {
        for (const DemoProgram &p : all())
            if (p.resume)
                if (auto reply = p.resume(requestID, body))
                    return reply;
        return std::nullopt;
    }
};
