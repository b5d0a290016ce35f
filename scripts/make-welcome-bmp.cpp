// Draws the welcome picture data/pic/welcome.bmp (600 x 360, 24-bit BMP).
//
//   g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Gui) scripts/make-welcome-bmp.cpp \
//       $(pkg-config --libs Qt6Gui) -o /tmp/make-welcome-bmp
//   QT_QPA_PLATFORM=offscreen /tmp/make-welcome-bmp data/pic/welcome.bmp
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    QImage image(600, 360, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Night-blue background with a soft light behind the door.
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x0b, 0x25, 0x45));
    sky.setColorAt(1, QColor(0x13, 0x4b, 0x70));
    p.fillRect(image.rect(), sky);
    QRadialGradient glow(QPointF(430, 170), 220);
    glow.setColorAt(0, QColor(0x5f, 0xc9, 0xd8, 90));
    glow.setColorAt(1, QColor(0x5f, 0xc9, 0xd8, 0));
    p.fillRect(image.rect(), glow);

    // The door with its lock plate, handle and status light.
    p.setPen(QPen(QColor(0xcf, 0xe3, 0xee), 4));
    p.setBrush(QColor(0x1b, 0x3a, 0x5c));
    p.drawRoundedRect(QRectF(360, 60, 170, 260), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0xe3, 0xee));
    p.drawRoundedRect(QRectF(490, 150, 26, 86), 8, 8);
    p.drawRoundedRect(QRectF(452, 176, 52, 12), 6, 6);
    p.setBrush(QColor(0x3d, 0xdc, 0x84));
    p.drawEllipse(QPointF(503, 212), 5, 5);

    // Waves between the card and the lock.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(0x7f, 0xff, 0xff, 220 - i * 60), 5, Qt::SolidLine, Qt::RoundCap));
        const double r = 20 + i * 17;
        p.drawArc(QRectF(300 - r, 190 - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
    }

    // The key card, slightly turned.
    p.save();
    p.translate(180, 195);
    p.rotate(-12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(QRectF(-112, -62, 230, 140), 14, 14);
    QLinearGradient face(-115, -70, 115, 70);
    face.setColorAt(0, QColor(0x00, 0xc2, 0xd1));
    face.setColorAt(1, QColor(0x00, 0x7f, 0xa3));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(-115, -70, 230, 140), 14, 14);
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawRoundedRect(QRectF(-90, -30, 44, 34), 6, 6);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(-90, 30, 120, 10), 5, 5);
    p.drawRoundedRect(QRectF(-90, 48, 80, 10), 5, 5);
    p.restore();

    // A thin floor line.
    p.setPen(QPen(QColor(0xcf, 0xe3, 0xee, 120), 2));
    p.drawLine(40, 322, 560, 322);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "BMP") ? 0 : 1;
}
