/*
 * Both overrides put the source through holdsText() first, so a null or textless one never reaches
 * the base class.
 */
#include "ui/plain_text_edit.h"

#include <QMimeData>

PlainTextEdit::PlainTextEdit(QWidget *parent) : QPlainTextEdit(parent) {}

bool PlainTextEdit::holdsText(const QMimeData *source)
{
    // The null test comes first because the later calls dereference source.
    return source && !source->formats().isEmpty() && source->hasText() && !source->text().isEmpty();
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return holdsText(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (holdsText(source))
        QPlainTextEdit::insertFromMimeData(source);
}
