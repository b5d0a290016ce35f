#include "gui/operators/WelcomeForm.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/core/ProgramHome.h"
#include "ui_WelcomeForm.h"

namespace pardova {

namespace {
constexpr int kShowMs = 2000;
// Only the first bytes of the picture are looked at for the bitmap's mark.
constexpr qint64 kHeaderBytes = 101;
}  // namespace

TWelcomeForm::TWelcomeForm(QWidget *parent)
    : BaseDialog(parent), Timer1(new QTimer(this)), ui(std::make_unique<Ui::TWelcomeForm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setCaptureEnabled(false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(kShowMs);
    connect(Timer1, &QTimer::timeout, this, &TWelcomeForm::Timer1Timer);
    FormCreate();
    // The timer runs from the window's creation.
    Timer1->start();
}

TWelcomeForm::~TWelcomeForm() = default;

QString TWelcomeForm::notBitmapText() {
    return QStringLiteral("非BMP图片，请您重新替换welcome.bmp文件");
}

void TWelcomeForm::FormCreate() {
    initLanguage();
    LoadBgImg();
    setFixedSize(size());
    if (QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TWelcomeForm::LoadBgImg() {
    QFont f = font();
    f.setPointSize(30);
    setFont(f);
    const QString path = ProgramHome::readPath(QStringLiteral("pic/welcome.bmp"));
    QFile file(path);
    if (!file.exists()) return;  // a plain window
    QByteArray head;
    if (file.open(QIODevice::ReadOnly)) head = file.read(kHeaderBytes);
    QPixmap picture;
    // A file with the mark that still cannot be read as a bitmap counts as no bitmap too.
    if (head.contains("BM") && picture.load(path, "BMP")) {
        background_ = picture;
        resize(picture.size());
        QPalette p = palette();
        p.setBrush(QPalette::Window, QBrush(background_));
        setPalette(p);
        setAutoFillBackground(true);
    } else {
        notBitmap_ = true;
    }
    update();
}

void TWelcomeForm::paintEvent(QPaintEvent *event) {
    BaseDialog::paintEvent(event);
    if (!notBitmap_) return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(QColor(0, 255, 255));  // aqua
    // The text wraps within the window instead of running off its right edge.
    p.drawText(QRect(100, 100, width() - 120, height() - 110), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
               notBitmapText());
}

void TWelcomeForm::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) FormClick();
    BaseDialog::mouseReleaseEvent(event);
}

void TWelcomeForm::FormClick() {
    close();
}

void TWelcomeForm::Timer1Timer() {
    close();
}

}  // namespace pardova
