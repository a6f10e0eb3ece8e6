#pragma once

class QWidget;

// The scroll wrappers of the form pages and the gradient panel.
// isScroll: the child inside a vertical scroll view when the flag is on,
// otherwise the child itself.
QWidget *isScroll(QWidget *child, bool scroll);
// isHorizontalScroll: the child inside a horizontal scroll view that starts
// at offset pixels when the flag is on, otherwise the child itself.
QWidget *isHorizontalScroll(QWidget *child, double offset, bool scroll);
