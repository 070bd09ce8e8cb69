// The floor for start-up, memory, pointer-to-text and close: the least a Qt program does to show
// the photograph and a line of text. A frameless 785 x 482 window at 231,231 shows the embedded
// photograph centred (decoded by libjpeg directly) and one line of bold white text where the
// photo window has its caption line. The text stays while the pointer is over the people and
// goes when the pointer leaves them; a click in the top right corner closes the window.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "DirectJpeg.h"
#include "Resources.h"

namespace {

const QRect kTextRect(4, 432, 777, 37);
const QRect kPeople(40, 120, 700, 300);
const QRect kClose(764, 0, 20, 20);

class TMinimalWindow : public QWidget {
 public:
  TMinimalWindow() : QWidget(nullptr, Qt::FramelessWindowHint) {
    setWindowTitle("minimal window");
    setFixedSize(785, 482);
    move(231, 231);
    setMouseTracking(true);
    TDirectImage decoded = DecodeJpegDirect(PhotoJpg.Data, PhotoJpg.Size);
    uint8_t* pixels = decoded.Pixels.release();
    FPhoto = QImage(
        pixels, decoded.Width, decoded.Height, decoded.Width * 4, QImage::Format_RGB32,
        [](void* p) { delete[] static_cast<uint8_t*>(p); }, pixels);
    FFont = QFont("MS Sans Serif");
    FFont.setPixelSize(11);
    FFont.setBold(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(212, 208, 200));
    painter.drawImage((width() - FPhoto.width()) / 2, (height() - FPhoto.height()) / 2, FPhoto);
    if (FShowText) {
      painter.setFont(FFont);
      painter.setPen(Qt::white);
      painter.drawText(kTextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       QString::fromUtf8("Tovrin vede účetnictví firmy už dvanáct let. Sbírá "
                                         "staré mapy a tvrdí, že nikdy nezabloudil."));
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    bool over = kPeople.contains(event->position().toPoint());
    if (over == FShowText) return;
    FShowText = over;
    update(kTextRect);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && kClose.contains(event->position().toPoint())) close();
  }

 private:
  QImage FPhoto;
  QFont FFont;
  bool FShowText = true;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TMinimalWindow window;
  window.show();
  return application.exec();
}
