#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include "ui/navigator.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// A modal alert inside the window: title above the content, a row of raised
// buttons below. Each button closes the dialog with its value.
class AlertDialog : public Overlay {
    Q_OBJECT
public:
    explicit AlertDialog(const QString &title, QWidget *parent = nullptr);

    // Plain text content.
    QLabel *setText(const QString &text);
    // Any content widget (taken over).
    void setContent(QWidget *content);
    QPushButton *addButton(const QString &text, const QVariant &value);

    QLabel *titleLabel() const { return m_title; }
    QList<QPushButton *> buttons() const { return m_buttons; }
    // The button with this visible text, or nullptr (tests, automation).
    QPushButton *button(const QString &text) const;

    void setTitlePointSize(int size);
    // The panel's fill and the title's and text's colours. Painted and set
    // as palettes, never as a style sheet of this dialog: its buttons keep
    // the application's style and palette, so the style's cached images of
    // them serve every dialog alike.
    void setColors(const QColor &background, const QColor &title, const QColor &text);
    QColor backgroundColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title;
    QVBoxLayout *m_body;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_buttonRow;
    QList<QPushButton *> m_buttons;
    QColor m_background;
    QColor m_textColor;
};
