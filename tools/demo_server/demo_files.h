#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "fake_server.h"

// The "Файлы" section (ID "303"): buttons that send a picture, a PDF, a
// configuration file, a link and a file request.
QByteArray demoFilesSectionForm();
// The reply to a tap on one of its buttons, nothing for another element.
std::optional<FakeReply> demoFilesElementEvent(const QString &name);
