// Draws the room board's six icons (data/pic/build/*.bmp, 32 x 32, 24-bit, magenta as the
// transparent colour in the lower left corner), the program icon data/pic/HLS.ICO and the About
// window's picture data/pic/AboutImg.bmp.
//
//   g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Gui) scripts/make-board-icons.cpp \
//       $(pkg-config --libs Qt6Gui) -o /tmp/make-board-icons
//   QT_QPA_PLATFORM=offscreen /tmp/make-board-icons data/pic
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// The icons are 24-bit with no alpha, so this magenta marks transparent pixels. tile fills the
// whole image with it before drawing.
const QColor kTransparent(0xFF, 0x00, 0xFF);

// A rounded tile in the state's colour with a white glyph on it.
QImage tile(const QColor &colour, const std::function<void(QPainter &)> &glyph, int size = 32) {
    // The glyphs are drawn in a 32-unit space, and the scale fits that space to any size. A size
    // of 64 gives a scale of 2.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(kTransparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(colour.darker(140), 1.2));
    p.setBrush(colour);
    // The tile spans 2.5 to 29.5 units, which leaves a magenta margin around it that stays
    // transparent.
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    // The painter is finished before its pixels are read back and changed.
    p.end();
    // Antialiasing must not leave half-magenta pixels at the edge: those become plain colour.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Edge pixels that antialiasing blended with magenta snap back to pure magenta. For
            // example, (230, 40, 220) becomes the key colour, while (230, 120, 220) fails the
            // green test and is kept.
            if (c != kTransparent && c.red() > 200 && c.blue() > 200 && c.green() < 90)
                image.setPixelColor(x, y, kTransparent);
        }
    return image;
}

// Each glyph draws with the white round-capped pen that tile sets. Glyphs that need solid parts
// switch the brush to white themselves.
void door(QPainter &p) {
    p.drawRect(QRectF(10, 7, 12, 19));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(19, 17), 1.2, 1.2);
}

void person(QPainter &p) {
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 11), 4, 4);
    QPainterPath body;
    body.moveTo(8, 26);
    body.cubicTo(8, 18, 24, 18, 24, 26);
    body.closeSubpath();
    p.drawPath(body);
}

void cross(QPainter &p) {
    // The cross replaces tile's pen with a thicker one, so both strokes are 3.2 units wide.
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

void calendarTick(QPainter &p) {
    p.drawRoundedRect(QRectF(8, 9, 16, 15), 2, 2);
    p.drawLine(QPointF(8, 13), QPointF(24, 13));
    p.drawLine(QPointF(12, 7), QPointF(12, 10));
    p.drawLine(QPointF(20, 7), QPointF(20, 10));
    p.drawPolyline(QPolygonF({QPointF(12, 18.5), QPointF(15, 21), QPointF(20, 16)}));
}

void linked(QPainter &p) {
    p.drawEllipse(QPointF(12.5, 16), 5.5, 5.5);
    p.drawEllipse(QPointF(19.5, 16), 5.5, 5.5);
}

void broom(QPainter &p) {
    p.drawLine(QPointF(22, 6), QPointF(15, 17));
    p.setBrush(Qt::white);
    QPainterPath head;
    head.moveTo(12, 15);
    head.lineTo(19, 19.5);
    head.lineTo(15, 26);
    head.lineTo(7, 22);
    head.closeSubpath();
    p.drawPath(head);
}

QImage programIcon(int size) {
    // Unlike the tiles, this image has a real alpha channel, so it starts fully transparent
    // instead of magenta.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(0x0b, 0x25, 0x45), 1.2));
    p.setBrush(QColor(0x1e, 0x6f, 0xa8));
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
    // A key card with its chip.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 9, 18, 14), 2, 2);
    p.setBrush(QColor(0xe8, 0xb0, 0x2f));
    p.drawRoundedRect(QRectF(10, 12, 5, 4), 1, 1);
    p.setBrush(QColor(0x1e, 0x6f, 0xa8));
    p.drawRect(QRectF(10, 19, 12, 1.5));
    return image;
}

QImage aboutPicture() {
    // The About picture is drawn at a fixed 128 x 160 pixels with no scaling, and the gradient
    // covers every pixel.
    QImage image(128, 160, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 160);
    sky.setColorAt(0, QColor(0x0b, 0x25, 0x45));
    sky.setColorAt(1, QColor(0x13, 0x4b, 0x70));
    p.fillRect(image.rect(), sky);
    p.setPen(QPen(QColor(0xd9, 0xe4, 0xee), 3));
    p.setBrush(QColor(0x6b, 0x4a, 0x2f));
    p.drawRect(QRectF(34, 28, 60, 112));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xcf, 0xd6));
    p.drawRoundedRect(QRectF(76, 72, 12, 30), 3, 3);
    p.setBrush(QColor(0x4c, 0xd9, 0x64));
    p.drawEllipse(QPointF(82, 79), 2.5, 2.5);
    p.setBrush(QColor(0xe8, 0xb0, 0x2f));
    p.drawRoundedRect(QRectF(72, 90, 12, 4), 1, 1);
    return image;
}

}  // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    // Exits with 2 for a wrong argument count, with 1 when any file failed to save, and with 0
    // otherwise.
    if (argc != 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    struct Icon {
        const char *file;
        QColor colour;
        std::function<void(QPainter &)> glyph;
    };
    // Each entry pairs a file name with its tile colour and glyph function.
    const Icon icons[] = {
        {"Normal.bmp", QColor(0x2e, 0x9d, 0x4f), door},          // free
        {"Bad.bmp", QColor(0x7a, 0x80, 0x86), cross},            // out of order
        {"CheckIn.BMP", QColor(0x1f, 0x6f, 0xc5), person},       // occupied
        {"Booked.BMP", QColor(0xe0, 0x8a, 0x10), calendarTick},  // booked
        {"HANDSHAK.BMP", QColor(0x8a, 0x4f, 0xc2), linked},      // state 3
        {"Dirty.BMP", QColor(0xa5, 0x5a, 0x2a), broom},          // dirty
    };
    bool ok = true;
    for (const Icon &i : icons)
        ok = tile(i.colour, i.glyph).save(dir + QStringLiteral("/build/") + QString::fromLatin1(i.file), "BMP") && ok;
    // At 48 pixels, the 32-unit drawing is scaled by 1.5.
    ok = programIcon(48).save(dir + QStringLiteral("/HLS.ICO"), "ICO") && ok;
    ok = aboutPicture().save(dir + QStringLiteral("/AboutImg.bmp"), "BMP") && ok;
    return ok ? 0 : 1;
}
