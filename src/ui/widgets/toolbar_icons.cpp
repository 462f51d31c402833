/*
 * Draws each toolbar glyph with QPainter onto a fresh, transparent 48 x 48 pixmap and wraps the
 * result in an icon. ToolbarIcon picks the drawing by button name. The drawing helpers share the
 * colour constants and the round-capped pen from Line. Some glyphs stack helpers, so shapes drawn
 * later lie over earlier ones. Coordinates are canvas pixels, painting is antialiased, and nothing
 * is cached between calls.
 */
#include "ui/widgets/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace velmora {

namespace {

// Every glyph is drawn on a 48 x 48 canvas.
constexpr int kCanvas = 48;

const QColor kInk(0x33, 0x3d, 0x4d);
const QColor kBlue(0x2f, 0x6f, 0xc7);
const QColor kGreen(0x2e, 0x9a, 0x52);
const QColor kRed(0xc8, 0x3e, 0x3e);
const QColor kAmber(0xe8, 0xb0, 0x3c);

// Round caps and joins soften the ends and corners of every stroke drawn with this pen.
QPen Line(const QColor& c, qreal width = 3.2) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Folder(QPainter& p) {
    // The back panel: its tab runs from x 5 to 18 and slopes down to the body's top at y 17.
    QPainterPath back;
    back.moveTo(5, 13);
    back.lineTo(18, 13);
    back.lineTo(22, 17);
    back.lineTo(41, 17);
    back.lineTo(41, 38);
    back.lineTo(5, 38);
    back.closeSubpath();
    p.setPen(Line(kInk, 2.6));
    p.setBrush(kAmber.lighter(125));
    p.drawPath(back);
    // Drawn second, the front flap covers the lower part of the back; its top edge runs from x 10
    // out to 45 at y 23.
    QPainterPath front;
    front.moveTo(5, 38);
    front.lineTo(10, 23);
    front.lineTo(45, 23);
    front.lineTo(41, 38);
    front.closeSubpath();
    p.setBrush(kAmber);
    p.drawPath(front);
}

void CircularArrow(QPainter& p, QPointF centre, qreal radius, const QColor& c) {
    p.setPen(Line(c, 3.2));
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this arc
    // starts at 60 degrees and runs 280, leaving an 80-degree gap.
    p.drawArc(box, 60 * 16, 280 * 16);
    // Arrow head at the arc's start, pointing along the turn.
    const qreal a = 60.0 * M_PI / 180.0;
    // The minus on the sine turns the maths angle into screen coordinates, where y grows downward,
    // so the tip lands on the arc's start point.
    const QPointF tip(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    QPolygonF head;
    head << tip + QPointF(-6.5, -3.0) << tip + QPointF(4.0, -4.5) << tip + QPointF(0.5, 5.5);
    p.drawPolygon(head);
}

void Magnifier(QPainter& p, const QColor& glass) {
    p.setPen(Line(kInk, 4.0));
    // The handle comes first so the filled lens covers its inner end.
    p.drawLine(QPointF(29, 29), QPointF(42, 42));
    p.setPen(Line(kInk, 3.0));
    p.setBrush(glass);
    p.drawEllipse(QPointF(20, 20), 13, 13);
}

void Star(QPainter& p, QPointF c, qreal r, const QColor& colour) {
    QPolygonF star;
    // Ten corners, 36 degrees apart, alternate between the outer radius and 0.42 of it, starting
    // straight up at minus 90 degrees.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? r : r * 0.42;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    }
    p.setPen(QPen(colour.darker(140), 1.2));
    p.setBrush(colour);
    p.drawPolygon(star);
}

void Die(QPainter& p, QRectF box, qreal angle, const QColor& face,
         const std::vector<QPointF>& pips) {
    // save and restore keep the translation and rotation from reaching later drawing, such as the
    // second die.
    p.save();
    p.translate(box.center());
    p.rotate(angle);
    const QRectF r(-box.width() / 2, -box.height() / 2, box.width(), box.height());
    p.setPen(Line(kInk, 2.6));
    p.setBrush(face);
    p.drawRoundedRect(r, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (const QPointF& pip : pips)
        p.drawEllipse(QPointF(pip.x() * r.width() / 2, pip.y() * r.height() / 2), 2.6, 2.6);
    p.restore();
}

void TermBox(QPainter& p, bool plus, bool automatic) {
    const QColor accent = plus ? kGreen : kRed;
    p.setPen(Line(kInk, 2.6));
    p.setBrush(Qt::white);
    // The automatic variants use a circle, the manual ones a rounded square.
    if (automatic)
        p.drawEllipse(QPointF(22, 24), 16, 16);
    else
        p.drawRoundedRect(QRectF(7, 8, 32, 32), 5, 5);
    p.setPen(Line(accent, 4.5));
    p.drawLine(QPointF(14, 24), QPointF(30, 24));
    // A vertical stroke crossing the horizontal one at (22, 24) makes the minus a plus.
    if (plus) p.drawLine(QPointF(22, 16), QPointF(22, 32));
    if (automatic) {
        // A small lightning stroke: the program does it by itself.
        QPolygonF bolt;
        bolt << QPointF(40, 2) << QPointF(33, 16) << QPointF(38, 16) << QPointF(34, 28)
             << QPointF(45, 12) << QPointF(40, 12) << QPointF(44, 2);
        p.setPen(QPen(kAmber.darker(150), 1.0));
        p.setBrush(kAmber);
        p.drawPolygon(bolt);
    }
}

void Padlock(QPainter& p) {
    p.setPen(Line(kInk, 3.6));
    p.setBrush(Qt::NoBrush);
    // The shackle is the upper half of a 20 x 24 ellipse and ends at y 18. The legs carry it down
    // to y 22, just past the body's top at y 21, and the body is drawn over their ends.
    p.drawArc(QRectF(14, 6, 20, 24), 0, 180 * 16);
    p.drawLine(QPointF(14, 18), QPointF(14, 22));
    p.drawLine(QPointF(34, 18), QPointF(34, 22));
    p.setPen(Line(kInk, 2.6));
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(9, 21, 30, 21), 4, 4);
    p.setPen(Line(kInk, 3.0));
    p.drawLine(QPointF(24, 28), QPointF(24, 35));
}

void Gear(QPainter& p) {
    const QPointF c(24, 24);
    QPainterPath gear;
    const int teeth = 8;
    // Thirty-two points, 11.25 degrees apart. In each group of four, the first two sit on the
    // outer radius 19, the top of a tooth, and the next two on 14.5.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = 2 * M_PI * i / (teeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? 19.0 : 14.5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 6, 6);
    p.setPen(Line(kInk, 2.2));
    p.setBrush(QColor(0x9a, 0xa8, 0xbb));
    // Subtracting the hole leaves the centre transparent instead of painted over.
    p.drawPath(gear.subtracted(hole));
}

void Floppy(QPainter& p) {
    QPainterPath body;
    body.moveTo(7, 7);
    body.lineTo(35, 7);
    body.lineTo(41, 13);
    body.lineTo(41, 41);
    body.lineTo(7, 41);
    body.closeSubpath();
    p.setPen(Line(kInk, 2.6));
    p.setBrush(kBlue);
    p.drawPath(body);
    p.setBrush(Qt::white);
    // Both white shapes are drawn over the blue body; the upper one sits flush with its top edge
    // at y 7.
    p.drawRect(QRectF(13, 7, 19, 11));
    p.drawRoundedRect(QRectF(12, 25, 24, 16), 2, 2);
    p.setPen(Line(kInk, 2.0));
    p.drawLine(QPointF(16, 31), QPointF(32, 31));
    p.drawLine(QPointF(16, 36), QPointF(32, 36));
}

QIcon Paint(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kCanvas, kCanvas);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return QIcon(pixmap);
}

}  // namespace

QIcon ToolbarIcon(const QString& name) {
    if (name == "OpenBtn") return Paint(Folder);
    if (name == "ReopenBtn")
        return Paint([](QPainter& p) {
            Folder(p);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // A white disc clears a corner of the folder so the arrow stands out on it.
            p.drawEllipse(QPointF(33, 31), 11, 11);
            CircularArrow(p, QPointF(33, 31), 7.5, kBlue);
        });
    if (name == "SaveBtn") return Paint(Floppy);
    if (name == "FindBtn3")
        return Paint([](QPainter& p) {
            Magnifier(p, QColor(0xd8, 0xe8, 0xff));
            Star(p, QPointF(20, 20), 8.5, kAmber);
        });
    if (name == "FindBtn")
        return Paint([](QPainter& p) {
            Magnifier(p, QColor(0xd8, 0xe8, 0xff));
            CircularArrow(p, QPointF(20, 20), 6.5, kBlue);
        });
    if (name == "FindBtn2")
        return Paint([](QPainter& p) {
            // Two 24-pixel dice, turned opposite ways and overlapping; the second is drawn later
            // and lies on top.
            Die(p, QRectF(4, 14, 24, 24), -14, Qt::white, {{-0.5, -0.5}, {0, 0}, {0.5, 0.5}});
            Die(p, QRectF(20, 6, 24, 24), 16, QColor(0xd8, 0xe8, 0xff),
                {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}});
        });
    if (name == "Remove2Btn") return Paint([](QPainter& p) { TermBox(p, false, false); });
    if (name == "AddBtn2") return Paint([](QPainter& p) { TermBox(p, true, false); });
    if (name == "RemoveBtn") return Paint([](QPainter& p) { TermBox(p, false, true); });
    if (name == "AddBtn") return Paint([](QPainter& p) { TermBox(p, true, true); });
    if (name == "AddBtn3") return Paint(Padlock);
    if (name == "SettingsBtn") return Paint(Gear);
    // Any other name, an empty one included, gives a null icon.
    return {};
}

}  // namespace velmora
