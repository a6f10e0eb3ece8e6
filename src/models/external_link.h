#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// An http or https address with a host; nothing for any other text.
std::optional<QUrl> externalLink(const QString &text);
