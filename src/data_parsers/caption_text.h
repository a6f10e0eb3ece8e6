#pragma once

#include <QString>

// A caption for a button or menu entry, shown as given: a single "&" would
// make the next letter a keyboard shortcut and vanish; doubled, it stays.
inline QString literalCaption(QString text) { return text.replace(u'&', QStringLiteral("&&")); }
