#pragma once

#include <QString>
#include <QWidget>

class AppContext;
class Overlay;
class QLabel;
class QProgressBar;
class QVBoxLayout;
struct ButtonModel;

// The content of a progress dialog: the section rows, the label and the bar,
// drawn from the form model and rebuilt whenever it notifies.
class ModalProgressContent final : public QWidget {
    Q_OBJECT
public:
    explicit ModalProgressContent(AppContext *context, QWidget *parent = nullptr);

    void rebuild();

    // What the last build shows (tests).
    int sectionRowCount() const;
    // Row index drawn as the current one, -1 for none.
    int currentRow() const;
    bool barShown() const;
    // The label above the bar (shown only with the bar and a text).
    QLabel *label() const { return m_label; }
    // The text shown in the bar's place while the bar is off.
    QLabel *labelInBarPlace() const { return m_barLabel; }
    QProgressBar *bar() const { return m_bar; }

private:
    AppContext *m_context;
    QVBoxLayout *m_rows;
    QLabel *m_label;
    QProgressBar *m_bar;
    QLabel *m_barLabel;
    int m_current = -1;
};

// The progress dialog of "ShowProgressDialog", titled with the reply's
// "Title", over the navigator's top page; returns it at once (the form model
// keeps it under modalProgressKey, or modalProgressKey1 while the first is
// open). A tap beside it closes it; "Отмена" opens the stop confirmation over it.
Overlay *modalProgress(AppContext *context, const ButtonModel &reply);
