#pragma once

class QWidget;

// What the first form of a process pays when it is first drawn, paid in idle
// time instead: matching the element fonts, loading their glyphs, the painter
// paths the element widgets draw with and the picture decoders. Nothing is
// shown: the sample is drawn into an image of its own.
namespace warm_up {

// Runs the steps, each one short and queued behind the events already
// waiting, while `screen` is shown. They stop while it is hidden and go on
// when it shows again; when it is gone, a later call goes on with the steps
// not run yet. Once per process in all.
void startWhileShown(QWidget *screen);
// The steps not run yet.
int stepsLeft();
bool isDone();

} // namespace warm_up
