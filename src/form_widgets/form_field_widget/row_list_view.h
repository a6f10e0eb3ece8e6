#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class QPainter;

// A scrolling column of painted rows, kept by key: setKeys() compares the new
// keys with the shown ones and inserts or removes only the rows that changed,
// so the other rows, the scroll position (the top row stays in place), the
// current row and the cached heights stay. Heights are measured for the rows
// in view at once and for the rest a slice per turn of the event loop. A row
// may hold one inner button (the tree's unfold arrow, a card's details).
// Each row is accessible as a list item named by its text, its button as a
// push button named by the owner; a tree's row as a tree item that says
// whether it is unfolded (a change is told to the screen reader), its button
// as the row's "expand" action.
class RowListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct RowState {
        bool pressed = false;       // the row is held down
        bool buttonPressed = false; // its button is held down
        bool current = false;       // the keyboard's row while the list has focus
    };
    struct Delegate {
        // The height of row i at the given width.
        std::function<int(int row, int width)> height;
        // Paints row i into rect (viewport coordinates).
        std::function<void(QPainter &p, int row, const QRect &rect, const RowState &state)> paint;
        // The inner button of row i inside rect; an empty rect when it has none.
        std::function<QRect(int row, const QRect &rect)> button;
        // The accessible name of row i and of its button.
        std::function<QString(int row)> text;
        std::function<QString(int row)> buttonText;
        // Set for a tree: -1 for a row that does not unfold, 0 folded, 1 unfolded.
        std::function<int(int row)> expansion;
    };

    explicit RowListView(QWidget *parent = nullptr);
    ~RowListView() override;

    void setDelegate(Delegate delegate);
    // The gap below each row and around the column.
    void setSpacing(int spacing);
    void setMargins(const QMargins &margins);
    // The height assumed for a row not measured yet.
    void setEstimatedHeight(int height);

    // The shown rows, by key (repeated keys are told apart by their order).
    // Only the difference to the rows shown is applied.
    void setKeys(const QStringList &keys);
    int rowCount() const { return int(m_rows.size()); }
    QString keyAt(int row) const;
    // Marks rows whose look changed (height measured again, repainted).
    void rowsChanged(int first, int last);
    // Repaints every row (a new theme, an unfold); a row whose unfolding
    // changed is told to the screen reader.
    void repaintRows();

    // Row i's rect and its button's rect, in viewport coordinates.
    QRect rowRect(int row) const;
    QRect buttonRect(int row) const;
    int rowAt(const QPoint &viewportPos) const;
    void scrollToRow(int row);
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    // Rows out of view are still being measured.
    bool measuring() const { return m_measureLater.isActive(); }
    // How many times setKeys() had to start over with every row (tests).
    int resetCount() const { return m_resets; }

signals:
    void rowTapped(int row);
    void buttonTapped(int row);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    struct Row {
        QString key;
        int height = -1; // -1: not measured at m_width
    };
    struct Anchor {
        QString key;
        int offset = 0;
    };
    static QStringList uniqueKeys(const QStringList &keys);
    int contentWidth() const;
    int heightOf(int row) const;
    void measure(int row);
    void relayout(const Anchor &anchor);
    Anchor anchor() const;
    void measureVisible();
    void measureSome();
    void notifyFocus();
    void dropAccessible(const QString &key);
    void tellExpansion();

    Delegate m_delegate;
    QList<Row> m_rows;
    QList<int> m_top; // the top of each row in the content
    int m_contentHeight = 0;
    int m_width = -1;
    int m_spacing = 10;
    QMargins m_margins;
    int m_estimate = 40;
    int m_current = -1;
    int m_pressed = -1;
    bool m_pressedButton = false;
    int m_resets = 0;
    QTimer m_measureLater;

    friend class RowListAccessible;
    friend class RowAccessible;
    QHash<QString, int> m_index;         // row key -> position
    QHash<QString, int> m_rowAccessible; // row key -> registered accessible id
    QHash<QString, int> m_toldExpansion; // row key -> unfolding the reader knows of
};
