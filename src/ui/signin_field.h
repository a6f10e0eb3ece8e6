#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "models/theme_model.h"

class QListWidget;
class QListWidgetItem;

// A text field whose visible label is also its placeholder and accessible
// name; a password field gets an eye button at its end.
class SigninField final : public QLineEdit {
    Q_OBJECT
public:
    explicit SigninField(const QString &label, bool password = false, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    bool isTextHidden() const { return echoMode() == QLineEdit::Password; }
    void setTextHidden(bool hidden);
    QAction *eyeAction() const { return m_eye; }
    void setBorder(const QColor &color, double width);
    void applyPalette(const ThemeColors &p);

signals:
    void tapped();
    void eyeToggled();

protected:
    void mousePressEvent(QMouseEvent *) override;

private:
    void restyle();
    QString m_label;
    QAction *m_eye = nullptr;
    QColor m_borderColor;
    double m_borderWidth = 1.0;
    ThemeColors m_palette;
    bool m_customBorder = false;
};

// A field with a list of options below it: the entries that contain the
// typed text, case folded; an empty text offers every entry.
class CompletionField final : public QWidget {
    Q_OBJECT
public:
    explicit CompletionField(const QString &label, QWidget *parent = nullptr);
    SigninField *field() const { return m_field; }
    QListWidget *options() const { return m_options; }
    // The source list is read each time the text changes.
    void setSource(std::function<QStringList()> source) { m_source = std::move(source); }
    QStringList shownOptions() const;
    void applyPalette(const ThemeColors &p);
    static QStringList filter(const QStringList &list, const QString &text);

signals:
    void textEdited(const QString &text);
    // A tap on the field, by the mouse or the keyboard.
    void tapped();
    void focused();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refill();
    // Down or Alt+Down: the tap that asks for the list (when due) and opens it.
    void keyTap();
    // Puts the option into the field; moveOn then goes to the next field.
    void choose(QListWidgetItem *item, bool moveOn);
    SigninField *m_field;
    QListWidget *m_options;
    std::function<QStringList()> m_source;
};
