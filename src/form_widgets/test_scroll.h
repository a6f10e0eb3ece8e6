#pragma once

#include "ui/navigator.h"

namespace test_scroll {

// A developer sheet as large as the window: one over-long line of text in a
// horizontal scroll view. A tap outside does not close it; Escape does, as
// the system's back key would.
class ButtonsContainerWidget final : public Overlay {
    Q_OBJECT
public:
    static const char16_t kText[];

    explicit ButtonsContainerWidget(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace test_scroll

// Opens the scroll test sheet over the top page and returns at once (the sheet, for tests).
test_scroll::ButtonsContainerWidget *testScroll(Navigator *navigator);
