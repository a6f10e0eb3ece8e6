#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

// The certificate page's own fixed colours; they do not follow the client's theme.
namespace page_theme {
inline const QColor primary{0x35, 0x42, 0x5F};
inline const QColor secondary{0x6A, 0x93, 0xF5};
inline const QColor error{0xB0, 0x00, 0x20};
inline const QColor surface{Qt::white};
inline const QColor background{Qt::white};
inline const QColor pageBackground{0xFA, 0xFA, 0xFA};
inline const QColor divider{0, 0, 0, 66};
inline const QColor text87{0, 0, 0, 222};
inline const QColor fieldFill{0xE6, 0xEC, 0xF0};
inline const QColor hint{0x86, 0x91, 0xAD};
inline const QColor redAccent{0xFF, 0x52, 0x52};
inline const QColor clearRed{0xFF, 0x3B, 0x30};
inline const QColor selectionHandle{0x49, 0x5D, 0x87};
// "SegoeUI" where the machine has it, else the toolkit's fallback.
QFont font(int pixelSize, int weight = 400);
// Style rules of the page's text selection.
QString selectionRules();
} // namespace page_theme

// A flat button with smooth corners of radius 10: a text in bold, or a child
// view that wins over the text.
class SmoothButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SmoothButton(const QString &text, const QColor &fill = Qt::transparent, QWidget *parent = nullptr);
    // The child is taken over; taps on it go to the button.
    SmoothButton(QWidget *child, const QColor &fill, QWidget *parent = nullptr);

    void setTextColor(const QColor &c);
    void setTextPixelSize(int px, int weight = 700);
    void setPadding(const QMargins &m);
    void setTextAlignment(Qt::Alignment a)
    {
        m_alignment = a;
        update();
    }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;

private:
    QColor m_fill;
    QColor m_textColor;
    QMargins m_padding{30, 10, 30, 10};
    QWidget *m_child = nullptr;
    bool m_hover = false;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_keyboardFocus = false; // the focus ring shows only for keyboard focus
};

// A raised surface with smooth corners and two soft shadows; with a tap
// function it reacts to taps outside its own buttons.
class SmoothCard final : public QWidget {
    Q_OBJECT
public:
    explicit SmoothCard(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    void setInsets(const QMargins &m);
    void setChild(QWidget *child);
    bool tappable() const { return bool(m_onTap); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A spinning circle, centred: 15 by 15, stroke 1.5, in the secondary colour
// (or the colour given).
class LoadingWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingWidget(QWidget *parent = nullptr, int size = 15, double stroke = 1.5,
                           const QColor &color = page_theme::secondary);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer *m_timer;
    int m_size;
    double m_stroke;
    QColor m_color;
    int m_angle = 0;
};

// The fade of the certificate page: 400 ms along the ease-in curve
// (0.42, 0, 1, 1) in and, run backwards, out.
namespace fade_page_route {
constexpr int kDurationMs = 400;
// Opacity of the page at a share t (0..1) of the way in.
double opacityAt(double t);
void fadeIn(QWidget *page);
// Fades the page out, then calls done (unless the page went first).
void fadeOut(QWidget *page, std::function<void()> done);
} // namespace fade_page_route
