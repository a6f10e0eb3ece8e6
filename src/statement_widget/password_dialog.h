#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;
class Overlay;

// The sign command's prompt for a key container's password: the confirmed
// text (the empty text included), nothing when closed by a tap beside it or
// Escape. Every showing starts empty.
QCoro::Task<std::optional<QString>> showPasswordDialog(Navigator *navigator);
// The dialog itself, open on the navigator (tests, screenshots).
Overlay *openPasswordDialog(Navigator *navigator);
