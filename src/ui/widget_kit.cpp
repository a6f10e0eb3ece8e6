/*
 * Supplies the icons, buttons, busy ring and style strings that screens share. signinIcon takes a
 * glyph either from a named picture or from drawGlyph's painter strokes, depending on whether
 * svgName returns a name. glyphButton wraps such an icon in a flat button.
 */
#include "ui/widget_kit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "ui/sheet_kit.h"

namespace {

// Coordinates are fractions of the side s, so one drawing serves each size and pixel density. The
// pen scales too: s = 24 gives a 2 px line.
void drawGlyph(QPainter &p, SigninGlyph g, const QColor &color, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case SigninGlyph::GlobeLock:
        p.drawEllipse(QPointF(s * 0.42, s * 0.45), s * 0.32, s * 0.32);
        p.drawEllipse(QPointF(s * 0.42, s * 0.45), s * 0.13, s * 0.32);
        p.drawLine(QPointF(s * 0.1, s * 0.45), QPointF(s * 0.74, s * 0.45));
        p.setBrush(color);
        p.drawRect(QRectF(s * 0.62, s * 0.66, s * 0.3, s * 0.24));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of an ellipse,
        // from 0 to 180 degrees.
        p.drawArc(QRectF(s * 0.67, s * 0.52, s * 0.2, s * 0.24), 0, 180 * 16);
        break;
    case SigninGlyph::Pencil: {
        QPainterPath path;
        path.moveTo(s * 0.2, s * 0.8);
        path.lineTo(s * 0.25, s * 0.6);
        path.lineTo(s * 0.65, s * 0.2);
        path.lineTo(s * 0.8, s * 0.35);
        path.lineTo(s * 0.4, s * 0.75);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case SigninGlyph::Trash:
        p.drawLine(QPointF(s * 0.2, s * 0.28), QPointF(s * 0.8, s * 0.28));
        p.drawLine(QPointF(s * 0.4, s * 0.18), QPointF(s * 0.6, s * 0.18));
        p.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.55));
        p.drawLine(QPointF(s * 0.42, s * 0.4), QPointF(s * 0.42, s * 0.72));
        p.drawLine(QPointF(s * 0.58, s * 0.4), QPointF(s * 0.58, s * 0.72));
        break;
    case SigninGlyph::DeveloperSettings:
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
        for (int i = 0; i < 8; ++i) {
            // Saved and restored for each spoke, otherwise the shifts and turns would add up.
            // Eight steps of 45 degrees fill the circle.
            p.save();
            p.translate(s * 0.5, s * 0.5);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, s * 0.24), QPointF(0, s * 0.38));
            p.restore();
        }
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.25, s * 0.25);
        break;
    case SigninGlyph::Device:
        p.drawRoundedRect(QRectF(s * 0.3, s * 0.12, s * 0.4, s * 0.76), s * 0.06, s * 0.06);
        p.drawPoint(QPointF(s * 0.5, s * 0.78));
        break;
    case SigninGlyph::Link:
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.38, s * 0.45, s * 0.24), s * 0.12, s * 0.12);
        p.drawRoundedRect(QRectF(s * 0.45, s * 0.38, s * 0.45, s * 0.24), s * 0.12, s * 0.12);
        break;
    case SigninGlyph::Barcode:
        for (int i = 0; i < 8; ++i) {
            const qreal x = s * (0.18 + i * 0.09);
            p.drawLine(QPointF(x, s * 0.25), QPointF(x, s * 0.75));
        }
        break;
    case SigninGlyph::Nfc:
        p.drawRoundedRect(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), s * 0.1, s * 0.1);
        // Both arcs share the centre (0.5, 0.5) and run from -60 to 60 degrees, so they open to
        // the right as nested waves.
        p.drawArc(QRectF(s * 0.35, s * 0.35, s * 0.3, s * 0.3), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44), -60 * 16, 120 * 16);
        break;
    case SigninGlyph::Pin: {
        QPainterPath path;
        path.moveTo(s * 0.5, s * 0.9);
        // Two mirrored curves, up the left side and down the right, meet at the top and close at
        // the bottom point.
        path.cubicTo(s * 0.1, s * 0.5, s * 0.2, s * 0.1, s * 0.5, s * 0.1);
        path.cubicTo(s * 0.8, s * 0.1, s * 0.9, s * 0.5, s * 0.5, s * 0.9);
        p.drawPath(path);
        p.drawEllipse(QPointF(s * 0.5, s * 0.4), s * 0.1, s * 0.1);
        break;
    }
    default: // drawn from their pictures, see svgName
        break;
    }
}

// The glyphs that have a picture among the home ones.
QString svgName(SigninGlyph g)
{
    switch (g) {
    case SigninGlyph::Back:
        return QStringLiteral("back");
    case SigninGlyph::Menu:
        return QStringLiteral("menu");
    case SigninGlyph::Eye:
        return QStringLiteral("eye");
    case SigninGlyph::EyeOff:
        return QStringLiteral("eye_off");
    case SigninGlyph::Lock:
        return QStringLiteral("lock");
    case SigninGlyph::Info:
        return QStringLiteral("info");
    default:
        // The empty name tells signinIcon to draw the glyph itself. A glyph missing both here and
        // in drawGlyph would give a blank icon.
        return {};
    }
}

} // namespace

void drawSpinner(QPainter &p, const QRectF &r, int angle, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max<qreal>(2.0, r.width() / 10.0), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Insetting by the pen's width keeps the stroke inside the rectangle: a 40 px wide one has a 4
    // px pen and a 32 px wide arc.
    const qreal m = pen.widthF();
    // Positive angles go counterclockwise in Qt, so the minus makes a growing angle turn the ring
    // clockwise.
    p.drawArc(r.adjusted(m, m, -m, -m), -angle * 16, 270 * 16);
}

QIcon signinIcon(SigninGlyph glyph, const QColor &color, int size)
{
    QIcon icon;
    const QString svg = svgName(glyph);
    // One pixmap for ordinary screens and one with doubled pixels, so the icon stays sharp at high
    // density.
    for (int scale : {1, 2}) {
        if (!svg.isEmpty()) {
            icon.addPixmap(homePixmap(svg, color, size, scale));
            continue;
        }
        QPixmap pm(size * scale, size * scale);
        // A new pixmap's contents are undefined until filled.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawGlyph(p, glyph, color, size * scale);
        p.end();
        // Set after drawing, because drawGlyph already works in real pixels: size 24 at scale 2 is
        // painted on 48 pixels and then shown as 24. Set earlier, the painter would scale a second
        // time.
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

QPushButton *glyphButton(SigninGlyph glyph, const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setIcon(signinIcon(glyph, color, size));
    b->setIconSize(QSize(size, size));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The button has no text, so the name serves screen readers and the tooltip.
    b->setAccessibleName(name);
    b->setToolTip(name);
    // Leaves 8 px around the icon on each side: size 24 makes a 40 px button.
    b->setFixedSize(size + 16, size + 16);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return b;
}

QString raisedButtonStyle(const ThemeColors &p)
{
    const QColor fg = p.onPrimary;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:4px;padding:8px 16px;"
                          "font-size:16px;}"
                          "QPushButton:pressed{background:%3;}")
        .arg(cssColor(p.primary), cssColor(fg), cssColor(p.primary.darker(115)));
}

// Without a selector the colour applies to the widget and its children.
QString pageStyle(const ThemeColors &p) { return QStringLiteral("color:%1;").arg(cssColor(p.text)); }
