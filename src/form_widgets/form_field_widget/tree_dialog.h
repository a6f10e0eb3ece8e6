#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include "json_models/tree_list_model.h"
#include "ui/navigator.h"

class AppContext;
class QLabel;
class RowListView;

// The tree picker of "ShowDataSet": the rows of FormDataSets::treeRows, groups
// unfolding on demand. A tap on a row's text answers the server with the
// row's ID; closing it without a choice answers "" (the cancel answer). The
// rows are painted by one list that keeps them by ID: an unfold inserts the
// children under their group and leaves the other rows, the scroll position
// and the keyboard's row where they were.
class TreeDialog final : public Overlay {
    Q_OBJECT
public:
    TreeDialog(AppContext *context, QWidget *answerContext, QString path, QString requestID, QString title);
    ~TreeDialog() override;

    QString path() const { return m_path; }
    QString requestID() const { return m_requestID; }
    QLabel *titleLabel() const { return m_titleLabel; }
    RowListView *rows() const { return m_list; }

    // The unfold button of the row at position i.
    void expand(int i);
    // A tap on the row at position i.
    void choose(int i);

    // Indent of a "leaf" text: 60 per unit; 0 for a text that is no number.
    static int indentFor(const QString &leaf);
    // A row has an unfold button unless its "leaf" is "1".
    static bool hasUnfold(const TreeItems &row);
    // The lines of a row's text at the width: at most three, the last cut
    // with an ellipsis.
    static QStringList linesFor(const QString &text, const QFont &font, int width);

private:
    void refresh();
    void restyle();
    int rowHeight(int i, int width) const;
    void paintRow(QPainter &p, int i, const QRect &rect, bool pressed, bool buttonPressed, bool current) const;
    QRect unfoldRect(int i, const QRect &rect) const;
    void answerOnce(const QString &value);

    QPointer<AppContext> m_context;
    QPointer<QWidget> m_answerContext;
    QString m_path;
    QString m_requestID;
    bool m_answered = false;
    QLabel *m_titleLabel;
    RowListView *m_list;
    QFont m_font;
    QColor m_text;
    // What each shown row looked like at the last refresh, to repaint only changes.
    QList<TreeItems> m_shown;
};

// Opens the tree picker over the navigator's top page and returns at once.
TreeDialog *treeDialog(AppContext *context, QWidget *answerContext, const QString &path, const QString &requestID,
                       const QString &title);
