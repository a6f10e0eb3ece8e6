#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class ThemeModel;

// The outlined field of a parameter row: the parameter's name on the top
// edge, a read-only value, and room for a switch before it and buttons after.
// The row is indented by (level + 1) x 20 on the left, 20 on the right and 10
// above and below.
class ParamFieldBox final : public QWidget {
    Q_OBJECT
public:
    ParamFieldBox(const QString &name, const QString &level, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QLabel *nameLabel() const { return m_name; }
    QHBoxLayout *before() const { return m_before; }
    QHBoxLayout *after() const { return m_after; }

    void setText(const QString &text);
    void setColors(const QColor &label, const QColor &text, const QColor &background, const QColor &border);
    // Black, except on the dark theme's background, where black would not show.
    static QColor borderFor(const ThemeModel &theme);

    // The left indent of a "Level" text; a text that is no number counts as 0.
    static int indentFor(const QString &level);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void placeName();

    QWidget *m_box;
    QLabel *m_name;
    QLineEdit *m_edit;
    QHBoxLayout *m_before;
    QHBoxLayout *m_after;
};
