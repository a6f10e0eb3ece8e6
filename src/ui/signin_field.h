#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "models/theme_model.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QHBoxLayout;
class QTimer;
class AppContext;

// The current theme's colours; the defaults without a context.
ThemeColors signinPalette(AppContext *context);

// Small icons: those with a home picture (back, menu, eye, lock, info) are
// rendered from it, the rest drawn with QPainter.
enum class SigninGlyph {
    Back,
    Menu,
    Eye,
    EyeOff,
    GlobeLock,
    Pencil,
    Trash,
    DeveloperSettings,
    Lock,
    Device,
    Info,
    Link,
    Barcode,
    Nfc,
    Pin
};
QIcon signinIcon(SigninGlyph glyph, const QColor &color, int size = 24);

// A tappable text with rich formatting (links, underline); its accessible
// name is the plain text that a person reads.
class LinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(QWidget *parent = nullptr);
    void setHtml(const QString &html, const QString &plainText);
    QString html() const { return m_html; }
    void setAlignment(Qt::Alignment a)
    {
        m_alignment = a;
        update();
    }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_html;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};

// The sign-in button: its text, or a small spinning circle while busy. It
// stays pressable while busy; the caller ignores such presses.
class ProgressButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ProgressButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setSpinnerColor(const QColor &c) { m_spinner = c; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    bool m_busy = false;
    int m_angle = 0;
    QColor m_spinner = Qt::white;
    QTimer *m_timer;
};

// A spinning circle on its own (list still loading).
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_angle = 0;
    QColor m_color;
    QTimer *m_timer;
};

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
    void tapped();
    void focused();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refill();
    // Puts the option into the field; moveOn then goes to the next field.
    void choose(QListWidgetItem *item, bool moveOn);
    SigninField *m_field;
    QListWidget *m_options;
    std::function<QStringList()> m_source;
};

// The bar at the top of a page: an optional leading button, a centred
// title and optional trailing buttons.
class SigninAppBar final : public QWidget {
    Q_OBJECT
public:
    explicit SigninAppBar(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    QAbstractButton *setLeading(SigninGlyph glyph, const QString &name);
    QAbstractButton *addTrailing(SigninGlyph glyph, const QString &name);
    QAbstractButton *leading() const { return m_leading; }
    void applyPalette(const ThemeColors &p);
    void setTransparent(bool on)
    {
        m_transparent = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title;
    QHBoxLayout *m_row;
    QAbstractButton *m_leading = nullptr;
    QList<QAbstractButton *> m_trailing;
    QList<QPair<QAbstractButton *, SigninGlyph>> m_glyphs;
    ThemeColors m_palette;
    bool m_transparent = false;
};

// Tool button painted with a glyph; its accessible name is given.
QPushButton *glyphButton(SigninGlyph glyph, const QString &name, const QColor &color, int size = 24,
                         QWidget *parent = nullptr);

// A full-width framed card with one text (regions, organisations). A long
// text wraps inside the card: the card never asks for more than the width
// it is given.
class CardButton final : public QPushButton {
    Q_OBJECT
public:
    explicit CardButton(const QString &text, QWidget *parent = nullptr);
    void applyPalette(const ThemeColors &p, int pointSize = 14, int radius = 5);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    int textFlags(int width) const;

    QColor m_textColor;
    int m_pixelSize = 14;
};

// A labelled on/off switch: a rounded track, in the active colour while on,
// with a white knob that sits right while on and left while off.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &text, QWidget *parent = nullptr);
    void setColors(const QColor &text, const QColor &active, const QColor &inactive);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_text = Qt::black;
    QColor m_active = Qt::blue;
    QColor m_inactive = Qt::gray;
};

// Style sheet fragments shared by the screens.
QString raisedButtonStyle(const ThemeColors &p);
QString pageStyle(const ThemeColors &p);

// Removes widgets that may be inside their own signal right now.
template <typename W>
void discardWidgets(QList<W *> &widgets)
{
    for (W *w : widgets) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    widgets.clear();
}
