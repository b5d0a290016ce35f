// Draws the desktop icon of the installed program: a hotel room door on a blue rounded tile with
// a key card held in front of its lock. One PNG a size, in the layout of the icon theme. The build
// makes it as build/tools/pardova-program-icons and runs it for the package (packaging/):
//
//   QT_QPA_PLATFORM=offscreen pardova-program-icons DIR 16 22 24 32 48 64 128 256
//       writes DIR/16x16/apps/pardova.png, DIR/22x22/apps/pardova.png, ...
//
// The drawing is laid out on a 48-unit square. The small sizes (up to 24 pixels) leave out the
// lock plate and the card's stripe and draw the edges thicker, so that the door and the card
// still read at 16 pixels; the door's panels and the card's print start at 48 pixels.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>

namespace {

const QColor kTileTop(0x2f, 0x86, 0xc8);
const QColor kTileBottom(0x14, 0x50, 0x7f);
const QColor kInk(0x0b, 0x2a, 0x4a);
const QColor kDoor(0xc9, 0x86, 0x45);
const QColor kDoorEdge(0x7a, 0x4a, 0x1e);
const QColor kFrame(0xee, 0xf3, 0xf8);
const QColor kGold(0xe8, 0xb0, 0x2f);
const QColor kLight(0x4c, 0xd9, 0x64);

QImage programIcon(int size) {
    const bool small = size <= 24;
    const bool detailed = size >= 48;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);
    // Lines at least about one pixel wide whatever the size.
    const double pixel = 48.0 / size;
    auto line = [pixel](double units) { return std::max(units, pixel); };

    // The tile; at the small sizes its edge lies on whole pixels (16 pixels: the whole square).
    const double margin = small ? (size == 16 ? 0 : pixel) + pixel / 2 : 2.5;
    const QRectF tile(margin, margin, 48 - 2 * margin, 48 - 2 * margin);
    QLinearGradient blue(0, tile.top(), 0, tile.bottom());
    blue.setColorAt(0, kTileTop);
    blue.setColorAt(1, kTileBottom);
    p.setPen(QPen(kInk, line(1.2)));
    p.setBrush(blue);
    p.drawRoundedRect(tile, small ? 7 : 9, small ? 7 : 9);

    // The door in its frame, standing on the tile's floor.
    const QRectF frame = small ? QRectF(9, 7, 21, 36) : QRectF(10, 8, 19, 35);
    p.setPen(Qt::NoPen);
    p.setBrush(kFrame);
    p.drawRect(frame);
    const double jamb = small ? 3 : 2.5;
    const QRectF leaf = frame.adjusted(jamb, jamb, -jamb, 0);
    p.setPen(QPen(kDoorEdge, line(small ? 1.5 : 1.0)));
    p.setBrush(kDoor);
    p.drawRect(leaf);
    if (detailed) {
        // Two panels on the leaf.
        p.setPen(QPen(kDoorEdge, line(0.8)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(leaf.left() + 2.5, leaf.top() + 3, leaf.width() - 5, 9));
        p.drawRect(QRectF(leaf.left() + 2.5, leaf.top() + 15, leaf.width() - 5, 6));
    }
    if (!small) {
        // The lock plate with its green light, beside the handle.
        p.setPen(QPen(kInk, line(0.6)));
        p.setBrush(QColor(0xd4, 0xda, 0xe0));
        p.drawRoundedRect(QRectF(leaf.right() - 4.5, leaf.top() + 12, 3.2, 9), 1, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(kLight);
        p.drawEllipse(QPointF(leaf.right() - 2.9, leaf.top() + 14.2), 0.9, 0.9);
    }

    // The key card, tilted, in front of the door's lower right corner, with a soft shadow.
    const QRectF card = small ? QRectF(-10.5, -7, 21, 14) : QRectF(-10.5, -6.8, 21, 13.6);
    const double radius = small ? 2 : 2.2;
    p.save();
    p.translate(small ? 33 : 33.5, small ? 32 : 33);
    p.rotate(-14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(card.translated(1.2, 1.6), radius, radius);
    p.setPen(QPen(kInk, line(small ? 1.5 : 1.0)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, radius, radius);
    // The chip.
    p.setPen(small ? Qt::NoPen : QPen(kGold.darker(150), line(0.5)));
    p.setBrush(kGold);
    const QRectF chip =
        small ? QRectF(card.left() + 3.5, card.top() + 3.5, 6, 5) : QRectF(card.left() + 3, card.top() + 3, 5.5, 4.5);
    p.drawRoundedRect(chip, 1, 1);
    if (!small) {
        // The stripe.
        p.setPen(Qt::NoPen);
        p.setBrush(kTileBottom);
        p.drawRect(QRectF(card.left() + 0.6, card.bottom() - 4.2, card.width() - 1.2, 2));
    }
    if (detailed) {
        // Two lines of print.
        p.setBrush(QColor(0xa8, 0xb8, 0xc8));
        p.drawRect(QRectF(card.left() + 10.5, card.top() + 3.5, 7, 1.2));
        p.drawRect(QRectF(card.left() + 10.5, card.top() + 6, 5, 1.2));
    }
    p.restore();
    p.end();
    return image;
}

}  // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pardova-program-icons DIR SIZE...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "pardova-program-icons: %s is not a size\n", argv[i]);
            return 2;
        }
        const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/pardova.png");
        if (!QDir().mkpath(folder) || !programIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "pardova-program-icons: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
