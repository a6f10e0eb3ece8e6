#pragma once

// The texts of the message and error dialogs open on a navigator, without
// their titles: what the user is told.

#include <QLabel>
#include <QStringList>

#include "ui/alert_dialog.h"
#include "ui/navigator.h"

inline QStringList dialogTexts(const Navigator *nav)
{
    QStringList texts;
    for (Overlay *o : nav->overlays())
        if (auto *d = qobject_cast<AlertDialog *>(o))
            for (QLabel *l : d->findChildren<QLabel *>())
                if (l != d->titleLabel() && !l->text().isEmpty())
                    texts << l->text();
    return texts;
}
