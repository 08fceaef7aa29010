// Draws the program's icon (a car under a price tag on a blue tile) as PNGs of
// the sizes desktops look for: <out>/<n>x<n>/apps/carsales.png. Run at build time,
// so the icon is made from this file alone.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The icon on a 256-unit square.
void draw(QPainter& p)
{
    // The tile.
    QLinearGradient sky(0, 0, 0, 256);
    sky.setColorAt(0, QColor(0x2f, 0x80, 0xd8));
    sky.setColorAt(1, QColor(0x15, 0x4c, 0x8f));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The car, seen from the side.
    QPainterPath body;
    body.moveTo(30, 178);
    body.lineTo(30, 148);
    body.cubicTo(30, 136, 38, 130, 52, 128);
    body.lineTo(78, 124);
    body.lineTo(104, 94);
    body.cubicTo(110, 87, 116, 84, 126, 84);
    body.lineTo(170, 84);
    body.cubicTo(180, 84, 186, 88, 192, 96);
    body.lineTo(212, 124);
    body.cubicTo(222, 126, 228, 134, 228, 146);
    body.lineTo(228, 178);
    body.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(body);

    // Its windows, in the tile's colour.
    p.setBrush(QColor(0x23, 0x66, 0xb4));
    QPainterPath front;
    front.moveTo(98, 124);
    front.lineTo(116, 100);
    front.lineTo(138, 100);
    front.lineTo(138, 124);
    front.closeSubpath();
    p.drawPath(front);
    QPainterPath back;
    back.moveTo(150, 124);
    back.lineTo(150, 100);
    back.lineTo(172, 100);
    back.lineTo(190, 124);
    back.closeSubpath();
    p.drawPath(back);

    // The wheels: dark tyres with light hubs, cut into the body.
    for (const qreal x : { 76.0, 182.0 }) {
        p.setBrush(QColor(0x15, 0x4c, 0x8f));
        p.drawEllipse(QPointF(x, 178), 30, 30);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawEllipse(QPointF(x, 178), 24, 24);
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawEllipse(QPointF(x, 178), 10, 10);
    }

    // The price tag, hanging above the roof.
    QPainterPath tag;
    tag.moveTo(176, 24);
    tag.lineTo(228, 24);
    tag.lineTo(228, 62);
    tag.lineTo(202, 80);
    tag.lineTo(176, 62);
    tag.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(202, 38), 6, 6);
    p.setBrush(QColor(0xf5, 0xb7, 0x2a));
    p.drawPath(tag.subtracted(hole));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 256.0, size / 256.0);
        draw(p);
        p.end();
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = folder + QStringLiteral("/carsales.png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
