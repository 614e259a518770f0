// Draws the device pictures and transport icons of the plug-ins: plain invented front views.
//   g++ -std=c++17 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw_pictures
//   QT_QPA_PLATFORM=offscreen ./draw_pictures PLUGINS_DIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {

// The recipe for one device picture: main fills a list of these and drawFront turns each into a
// drawing. main initialises the fields by position, so their order is part of the contract;
// swapping the two neighbouring bools would still compile and draw the wrong parts.
struct Front
{
    QString file;        // relative to the plug-ins folder
    QSize size;
    QString name;        // printed on the front
    int jacks;           // round connectors along the front
    int leds;            // status LEDs
    bool bluetooth;      // a pairing button with a blue ring
    bool display;        // a small screen with a knob beside it
    QColor body;
};

// The fill is needed because QImage leaves the pixels of a new image uninitialised. Without it,
// the areas around a shape would hold random data instead of being clear.
QImage canvas(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Paints from back to front: body, screws, name, connectors, LEDs, then the optional parts, so a
// later part covers an earlier one where they meet. Positions derive from the body rectangle. The
// painter must already be active on an image of f.size, and it is left with changed pen, brush and
// font.
void drawFront(const Front &f, QPainter &p)
{
    const QRectF all(0, 0, f.size.width(), f.size.height());
    // Chooses between two layouts. A 175 x 84 picture is wide, as 175 > 126, and its body keeps 56
    // % of the height, about 47. An 84 x 84 picture is not, and its body becomes 72 x 64.
    const bool wide = all.width() > all.height() * 1.5;
    // The body: a box seen from the front, a little shorter than the picture.
    QRectF body = wide ? all.adjusted(3, all.height() * 0.22, -3, -all.height() * 0.22)
                       : all.adjusted(6, 10, -6, -10);
    p.setPen(QPen(QColor(20, 20, 22), 1.5));
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    // The factors are percentages: lighter(135) brightens the colour by 35 % and darker(125)
    // divides its brightness by 1.25, so the body fades from light at the top to dark at the
    // bottom.
    shade.setColorAt(0, f.body.lighter(135));
    shade.setColorAt(1, f.body.darker(125));
    p.setBrush(shade);
    p.drawRoundedRect(body, 4, 4);
    // Mounting screws in the corners.
    p.setBrush(QColor(170, 170, 175));
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    for (const QPointF &c : { body.topLeft() + QPointF(5, 5), body.topRight() + QPointF(-5, 5),
             body.bottomLeft() + QPointF(5, -5), body.bottomRight() + QPointF(-5, -5) })
        p.drawEllipse(c, 1.8, 1.8);
    // The name, top left.
    QFont font("DejaVu Sans");
    font.setBold(true);
    // A pixel size, unlike a point size, keeps the lettering the same whatever resolution the
    // platform reports.
    font.setPixelSize(wide ? 10 : 9);
    p.setFont(font);
    p.setPen(QColor(235, 235, 235));
    p.drawText(body.adjusted(10, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, f.name);
    // The connectors along the lower half.
    const qreal row = body.top() + body.height() * 0.64;
    // Also guards the division by f.jacks below.
    if (f.jacks > 0) {
        // A single connector sits a little lower and is limited to a smaller share of the height,
        // which leaves room for the pairing button above it. In an 84 x 84 picture its centre is
        // at y 56.1 with radius 10.2, so its top edge is at 45.8, below the button's edge at 42.6.
        const qreal lower = f.jacks == 1 ? body.height() * 0.08 : 0;
        // Splits the width, less a margin of 12 on both sides, into equal cells with one connector
        // in the middle of each. Four jacks on a body 169 wide give cells of 36.25 and a first
        // centre 33.1 from the picture's left edge. The radius is the smaller of a cell limit and
        // a height limit, here 13.05 and 9.4, so neighbours cannot touch.
        const qreal step = (body.width() - 24) / f.jacks;
        const qreal r = qMin(step * 0.36, body.height() * (f.jacks == 1 ? 0.16 : 0.2));
        for (int i = 0; i < f.jacks; ++i) {
            const QPointF c(body.left() + 12 + step * (i + 0.5), row + lower);
            p.setPen(QPen(QColor(15, 15, 15), 1));
            p.setBrush(QColor(55, 55, 60));
            p.drawEllipse(c, r, r);
            p.setBrush(QColor(25, 25, 28));
            p.drawEllipse(c, r * 0.6, r * 0.6);
            p.setBrush(QColor(190, 190, 190));
            for (int k = 0; k < 3; ++k) {
                // Places the three contacts at 90, 210 and 330 degrees. The sine is negated
                // because y grows downwards in the image; this puts the first contact at the top.
                const qreal a = qDegreesToRadians(90.0 + 120.0 * k);
                p.drawEllipse(c + QPointF(qCos(a), -qSin(a)) * r * 0.32, r * 0.09, r * 0.09);
            }
        }
    }
    // Status LEDs, top right.
    for (int i = 0; i < f.leds; ++i) {
        // Counts from the right edge towards the left in steps of 8, so the green LED, index 0, is
        // the outermost. In the squarer layout the row lies 17 below the body's top instead of 9.
        const QPointF c(body.right() - 10 - i * 8, body.top() + 9 + (wide ? 0 : 8));
        p.setPen(QPen(QColor(10, 10, 10), 0.8));
        p.setBrush(i == 0 ? QColor(60, 220, 90) : QColor(240, 170, 40));
        p.drawEllipse(c, 2.2, 2.2);
    }
    if (f.bluetooth) {
        // With one jack the button moves 22 to the right of the centre, so it is not straight
        // above the connector.
        const QPointF c(body.center().x() + (f.jacks == 1 ? 22 : 0), body.top() + body.height() * 0.4);
        p.setPen(QPen(QColor(40, 130, 255), 2));
        p.setBrush(QColor(30, 30, 34));
        p.drawEllipse(c, 7, 7);
        // Radio waves: a dot and two arcs.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 240, 255));
        p.drawEllipse(c + QPointF(-2.5, 2.5), 1.3, 1.3);
        p.setPen(QPen(QColor(230, 240, 255), 1.2));
        p.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0
        // and 90 * 16 give the upper right quarter. Both rectangles are centred on the dot at
        // (-2.5, 2.5) from c, with radii 4 and 6; moving the dot means moving both.
        p.drawArc(QRectF(c.x() - 6.5, c.y() - 1.5, 8, 8), 0, 90 * 16);
        p.drawArc(QRectF(c.x() - 8.5, c.y() - 3.5, 12, 12), 0, 90 * 16);
    }
    if (f.display) {
        const QRectF screen(body.left() + 9, body.top() + body.height() * 0.3,
            body.width() * 0.5, body.height() * 0.32);
        p.setPen(QPen(QColor(10, 10, 10), 1));
        p.setBrush(QColor(40, 90, 140));
        p.drawRect(screen);
        p.setPen(QColor(200, 230, 255));
        QFont small("DejaVu Sans");
        small.setPixelSize(6);
        p.setFont(small);
        p.drawText(screen, Qt::AlignCenter, "VOL 12");
        // Level with the middle of the screen and clear of its right edge. In the 85 x 85 picture
        // the screen ends at x 51.5 and the knob, with radius 8, begins at about 54.9.
        const QPointF knob(body.right() - body.width() * 0.22, screen.center().y());
        // The gradient's centre lies up and to the left of the knob's own, which makes the knob
        // look lit from that side.
        QRadialGradient g(knob - QPointF(2, 2), 10);
        g.setColorAt(0, QColor(150, 150, 155));
        g.setColorAt(1, QColor(50, 50, 55));
        p.setPen(QPen(QColor(15, 15, 15), 1));
        p.setBrush(g);
        p.drawEllipse(knob, 8, 8);
        p.setPen(QPen(QColor(240, 150, 40), 1.5));
        p.drawLine(knob, knob + QPointF(0, -6));
        // A light bar along the bottom edge.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 150, 40));
        p.drawRoundedRect(QRectF(body.left() + 9, body.bottom() - 9, body.width() - 18, 3), 1, 1);
    }
}

// Transport icons: white shapes on a clear ground, 32 x 32.
QImage icon(const QString &kind)
{
    QImage image = canvas(QSize(32, 32));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Draws a triangle from x to x + w, with its tip on the right or the left. The corners at y 7
    // and 25 keep it centred on 16, the middle of the icon.
    const auto triangle = [&](qreal x, qreal w, bool right) {
        QPolygonF t;
        if (right)
            t << QPointF(x, 7) << QPointF(x + w, 16) << QPointF(x, 25);
        else
            t << QPointF(x + w, 7) << QPointF(x, 16) << QPointF(x + w, 25);
        p.drawPolygon(t);
    };
    // Draws the loudspeaker and then leaves a white round-capped pen set. The branches that add
    // lines or arcs depend on that pen, as the icon starts with none, so speaker() has to come
    // first.
    const auto speaker = [&]() {
        QPolygonF s;
        s << QPointF(4, 12) << QPointF(10, 12) << QPointF(17, 6) << QPointF(17, 26)
          << QPointF(10, 20) << QPointF(4, 20);
        p.drawPolygon(s);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    };
    if (kind == "stop") {
        p.drawRect(QRectF(8, 8, 16, 16));
    } else if (kind == "play") {
        triangle(9, 16, true);
    } else if (kind == "pause") {
        p.drawRect(QRectF(8, 7, 6, 18));
        p.drawRect(QRectF(18, 7, 6, 18));
    } else if (kind == "prev_track") {
        p.drawRect(QRectF(6, 7, 3, 18));
        // The triangles span 9 to 18 and 17 to 26; the overlap of 1 joins them without a gap.
        // next_track is the mirror image, with its bar at 23 to 26.
        triangle(9, 9, false);
        triangle(17, 9, false);
    } else if (kind == "next_track") {
        triangle(6, 9, true);
        triangle(14, 9, true);
        p.drawRect(QRectF(23, 7, 3, 18));
    } else if (kind == "vol_down") {
        speaker();
        p.drawLine(QPointF(21, 16), QPointF(29, 16));
    } else if (kind == "vol_up") {
        speaker();
        p.drawLine(QPointF(21, 16), QPointF(29, 16));
        p.drawLine(QPointF(25, 12), QPointF(25, 20));
    } else if (kind == "mute") {
        speaker();
        p.drawLine(QPointF(21, 12), QPointF(29, 20));
        p.drawLine(QPointF(29, 12), QPointF(21, 20));
    } else if (kind == "unmute") {
        speaker();
        p.setBrush(Qt::NoBrush);
        // Starts 50 degrees below three o'clock and sweeps 100 degrees, so the wave opens evenly
        // around the axis at y 16. The two waves reach x 24 and 30.
        p.drawArc(QRectF(14, 10, 10, 12), -50 * 16, 100 * 16);
        p.drawArc(QRectF(14, 6, 16, 20), -50 * 16, 100 * 16);
    }
    return image;
}

// The signal-strength mark beside the Bluetooth meters, 20 x 20.
QImage signalIcon()
{
    QImage image = canvas(QSize(20, 20));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(220, 220, 220));
        // Heights are 4, 8, 12 and 16. As y is 18 - h, the bars share a base line at 18 and grow
        // upwards.
        const qreal h = 4 + i * 4;
        p.drawRect(QRectF(2 + i * 4.5, 18 - h, 3, h));
    }
    return image;
}

// The close mark of a banner: a red cross in a light square.
QImage closeIcon(int side)
{
    QImage image = canvas(QSize(side, side));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal edge = side / 12.0, inner = side * 0.3;
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(edge + 0.5, edge + 0.5, side - 2 * edge - 1, side - 2 * edge - 1));
    p.setPen(QPen(QColor(200, 40, 40), side / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(inner, inner), QPointF(side - inner, side - inner));
    p.drawLine(QPointF(side - inner, inner), QPointF(inner, side - inner));
    return image;
}

// A menu position mark: a round dot of the given colour, 16 x 16.
QImage dot(const QColor &colour)
{
    QImage image = canvas(QSize(16, 16));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return image;
}

// A small front of a wall plate, 40 x 24: a name strip and two sockets.
QImage plate(const QString &name, const QColor &body)
{
    QImage image = canvas(QSize(40, 24));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 22), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 1.5, 37, 21), 2, 2);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(6);
    p.setFont(font);
    p.setPen(QColor(235, 235, 235));
    p.drawText(QRectF(3, 2, 34, 8), Qt::AlignCenter, name);
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(QColor(15, 15, 15), 0.8));
        p.setBrush(QColor(30, 30, 32));
        // The centres fall at x 13 and 27, evenly about the middle at 20, and the tops at 11.5
        // stay below the name strip, which ends at 10.
        p.drawEllipse(QPointF(13 + i * 14, 15.5), 4, 4);
    }
    return image;
}

// Writes PNG data whatever the path's extension says, so the files main names delete.jpg hold PNG
// too and keep their transparency. Missing folders are not created; the save then fails and is
// reported on stderr.
bool save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before text is painted, as Qt's font handling depends on the application object.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_pictures PLUGINS_DIR\n");
        return 2;
    }
    const QDir plugins(QString::fromLocal8Bit(argv[1]));
    const QColor slate(62, 66, 74), graphite(45, 47, 52), steel(92, 98, 108), navy(40, 52, 78);
    // A picture whose resource name several plug-ins share is one file, drawn without a name.
    const QList<Front> fronts {
        { "Ruvek/images/ruvek.png", { 84, 84 }, QString(), 2, 2, false, false, steel },
        { "Tessik_BT/images/Ruvek-BT.png", { 84, 84 }, QString(), 2, 2, true, false, slate },
        { "vesk/images/vesk.png", { 84, 84 }, "VESK", 1, 2, true, false, navy },
        { "HALDER/images/prod_img.png", { 85, 85 }, "HALDER", 0, 1, false, true, graphite },
        { "harlo/images/TVRP_Harlo_img.png", { 175, 84 }, QString(), 4, 2, false, false,
            graphite },
        { "jesko/images/jesko.png", { 175, 84 }, "JESKO", 4, 2, false, false, navy },
    };
    bool ok = true;
    for (const Front &f : fronts) {
        QImage image = canvas(f.size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawFront(f, p);
        // Ends painting before the image is written, so nothing is still drawing on it.
        p.end();
        // &= evaluates save even when ok is already false, so one failed file does not keep the
        // later ones from being drawn. The failure still shows in the exit code.
        ok &= save(image, plugins.filePath(f.file));
    }
    // The name picks the drawing and also forms the file name: "stop" becomes
    // audio_stop_white.png.
    for (const QString &kind : { "stop", "play", "pause", "prev_track", "next_track", "vol_down",
             "vol_up", "mute", "unmute" })
        ok &= save(icon(kind), plugins.filePath("Tessik_BT/images/audio_" + kind + "_white.png"));
    ok &= save(signalIcon(), plugins.filePath("Tessik_BT/images/OIP.png"));
    for (const QString &file : { "Pirra/images/delete.jpg", "Zephan/images/delete.jpg",
             "Rondel/images/images/delete.jpg" })
        ok &= save(closeIcon(24), plugins.filePath(file));
    for (const QString &folder : { "Brisol", "Caldor", "Dessar", "Fasker", "Gavrel+", "Lunet",
             "Nimbro+", "Ruvek", "Tamsel", "Tamsel+", "Tessik", "Tessik_BT", "Yarvel", "Yarvel+" })
        ok &= save(closeIcon(16), plugins.filePath(folder + "/images/close.png"));
    ok &= save(dot(QColor(150, 150, 150)),
        plugins.filePath("HALDER/images/Halder_MenuBuilder_Icons_MenuPos-Gray.png"));
    ok &= save(dot(QColor(240, 150, 40)),
        plugins.filePath("HALDER/images/Halder_MenuBuilder_Icons_MenuPos-Orange.png"));
    ok &= save(plate("LUNET", slate), plugins.filePath("Lunet/images/lunet.png"));
    ok &= save(plate("YARVEL", steel), plugins.filePath("Yarvel/images/yarvel.png"));
    // 1 stands for at least one file not written; a missing argument has already returned 2.
    return ok ? 0 : 1;
}
