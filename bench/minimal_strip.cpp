// The floor for the processor time of the waiting band: a frameless 785 x 482 window at
// 231,231 that every 25 ms moves a 100-pixel gradient two pixels along a 784 x 10 strip at its
// bottom and repaints that strip at once, and nothing else; a click in the top right corner
// closes it.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

const QRect kStrip(0, 472, 784, 10);
const QRect kClose(764, 0, 20, 20);
constexpr int kBand = 100;
const QColor kBackground(212, 208, 200);

class TMinimalStrip : public QWidget {
 public:
  TMinimalStrip()
      : QWidget(nullptr, Qt::FramelessWindowHint), FBand(kBand, 10, QImage::Format_RGB32) {
    setWindowTitle("minimal strip");
    setFixedSize(785, 482);
    move(231, 231);
    QPainter painter(&FBand);
    QLinearGradient gradient(0, 0, kBand, 0);
    gradient.setColorAt(0, kBackground);
    gradient.setColorAt(1, QColor(0, 0, 128));
    painter.fillRect(FBand.rect(), gradient);
    painter.end();
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start(25);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.drawImage(kStrip.left() + FPosition, kStrip.top(), FBand);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && kClose.contains(event->position().toPoint())) close();
  }

 private:
  void Tick() {
    FPosition += 2;
    if (FPosition > kStrip.width()) FPosition = -kBand;
    repaint(kStrip);
  }

  QImage FBand;
  QTimer FTimer;
  int FPosition = -kBand;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TMinimalStrip strip;
  strip.show();
  return application.exec();
}
