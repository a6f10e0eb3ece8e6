#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QCalendarWidget;
class QLineEdit;

// Keyboard focus inside one scope (a page or an overlay): what Tab reaches,
// in the order a person reads the screen, and where focus lands first.
namespace keyboard_focus {

// The widgets of the scope that Tab can reach, top to bottom and, within a
// row, left to right. Hidden, disabled and empty widgets are left out.
QList<QWidget *> tabStops(QWidget *scope);
// Moves focus to the next (or previous) stop of the scope, wrapping at the
// ends, and scrolls it into view; false when the scope has no stop.
bool moveFocus(QWidget *scope, bool next);
// Marks the button that Enter presses in its page or overlay while focus is
// on no other button (sign-in, password prompts, forms).
void setDefaultButton(QAbstractButton *button);
// The scope's visible, enabled default button, if any.
QAbstractButton *defaultButton(QWidget *scope);
// Marks a page's back arrow, which Escape and Alt+Left press while no
// overlay covers the page.
void setBackButton(QAbstractButton *button);
// The page's visible, enabled back arrow, if any.
QAbstractButton *backButton(QWidget *page);
// Where focus goes when the scope appears: its first empty text field, else
// its default button, else its first stop.
QWidget *initialFocus(QWidget *scope);
// Focuses initialFocus(scope), or the fallback when there is none.
void focusInitial(QWidget *scope, QWidget *fallback);
// Gives the calendar's month arrows and its month and year buttons Tab
// focus, which Qt leaves to the mouse, and names its grid of days and the
// year field its year button opens.
void reachCalendarBar(QCalendarWidget *calendar);
// Brings the widget into view in the scroll areas that hold it.
void ensureVisible(QWidget *w);
// Whether the key that w is handling came up from a focused child of w (which
// had the key first and let it go): w then leaves it alone too.
bool fromChild(const QWidget *w);
// The field answers its own Return (its returnPressed has a receiver): after
// the field has handled it, the key goes no further, so no page, overlay or
// default button acts on it a second time.
void keepReturn(QLineEdit *field);

// The contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

} // namespace keyboard_focus

// The focus mark: a ring drawn over whichever widget of the host has
// keyboard focus, shown while the keyboard is in use. Its outer line is in the
// text colour and its inner line in the background colour of the palette,
// so one of them stands out on any surface.
class FocusRing final : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget *host);
    ~FocusRing() override;

    QWidget *target() const { return m_target; }
    bool isKeyboardMode() const { return m_keyboard; }
    // Outer and inner line colours for this palette.
    static QColor outerColor(const QPalette &palette);
    static QColor innerColor(const QPalette &palette);
    static constexpr int kOuter = 2;
    static constexpr int kInner = 1;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *now);
    void track(QWidget *w);
    void untrack();
    void schedule();
    void place();

    QWidget *m_host;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    bool m_keyboard = false;
    bool m_scheduled = false;
};
