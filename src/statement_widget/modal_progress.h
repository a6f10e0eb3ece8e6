#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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

    // Section rows built at most; a longer list shows a stretch of this many
    // rows around the current one.
    static constexpr int kShownSections = 200;

    // What the last build shows (tests).
    int sectionRowCount() const;
    // Position in the section list of the first row built.
    int firstShownSection() const { return m_firstShown; }
    // Row index drawn as the current one, -1 for none.
    int currentRow() const;
    bool barShown() const;
    // The label above the bar (shown only with the bar and a text).
    QLabel *label() const { return m_label; }
    // The text shown in the bar's place while the bar is off.
    QLabel *labelInBarPlace() const { return m_barLabel; }
    QProgressBar *bar() const { return m_bar; }

private:
    struct SectionRow {
        QWidget *row = nullptr;
        QWidget *dot = nullptr;
        QLabel *name = nullptr;
        bool current = false;
        QString colour;
    };
    void rebuildSections(const QStringList &sections, int index, const QString &colour);

    AppContext *m_context;
    QVBoxLayout *m_rows;
    QList<SectionRow> m_sections;
    int m_firstShown = 0;
    QLabel *m_label;
    QProgressBar *m_bar;
    QLabel *m_barLabel;
    int m_current = -1;
};

// The progress dialog of "ShowProgressDialog", titled with the reply's
// "Title", over the navigator's top page; returns it at once (the form model
// registers it as the navigator's modalProgressKey, or modalProgressKey1 while the first is
// open). A tap beside it closes it; "Отмена" opens the stop confirmation over it.
Overlay *modalProgress(AppContext *context, const ButtonModel &reply);
