#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include "ui/navigator.h"

class AppContext;
class QLabel;
class QVBoxLayout;
class ParamIconButton;

// The text of one tree row: at most three lines, the last cut with an
// ellipsis; a tap on it chooses the row.
class TreeRowText final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TreeRowText(const QString &text, QWidget *parent = nullptr);

    void setIndent(int indent);
    void setColor(const QColor &c);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList linesFor(int width) const;

    int m_indent = 0;
    QColor m_color = Qt::black;
};

// The tree picker of "ShowDataSet": the rows of FormModel::treeRows, groups
// unfolding on demand. A tap on a row answers the server with the row's ID;
// closing it without a choice answers "" (the cancel answer).
class TreeDialog final : public Overlay {
    Q_OBJECT
public:
    TreeDialog(AppContext *context, QWidget *answerContext, QString path, QString requestID, QString title);
    ~TreeDialog() override;

    QString path() const { return m_path; }
    QString requestID() const { return m_requestID; }
    QLabel *titleLabel() const { return m_titleLabel; }
    // The unfold button of each row (nullptr for a leaf) and each row's text.
    QList<ParamIconButton *> unfoldButtons() const { return m_unfold; }
    QList<TreeRowText *> rowTexts() const { return m_texts; }

    // The unfold button of the row at position i.
    void expand(int i);
    // A tap on the row at position i.
    void choose(int i);

    // Indent of a "leaf" text: 60 per unit; 0 for a text that is no number.
    static int indentFor(const QString &leaf);

private:
    void rebuild();
    void answerOnce(const QString &value);

    QPointer<AppContext> m_context;
    QPointer<QWidget> m_answerContext;
    QString m_path;
    QString m_requestID;
    bool m_answered = false;
    QLabel *m_titleLabel;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QList<ParamIconButton *> m_unfold;
    QList<TreeRowText *> m_texts;
};

// Opens the tree picker over the navigator's top page and returns at once.
TreeDialog *treeDialog(AppContext *context, QWidget *answerContext, const QString &path, const QString &requestID,
                       const QString &title);
