// A desktop's file manager for the drop tests: a small window at the top left corner of the
// screen that starts dragging the file named on its command line (as a file URL) when the
// button is pressed on it and prints whether a target took the drop. It stays a while after
// the drag, as a file manager would: the target may ask for the data after the drag ended.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class TDragSource : public QWidget {
 public:
  explicit TDragSource(QString File) : FFile(std::move(File)) {
    setWindowTitle(QStringLiteral("drag-source"));
    setGeometry(0, 0, 120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(FFile)});
    drag->setMimeData(data);
    Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction);
    std::printf("%s\n", action == Qt::IgnoreAction ? "ignored" : "dropped");
    std::fflush(stdout);
    QTimer::singleShot(5000, [] { QApplication::quit(); });
  }

 private:
  QString FFile;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) return 2;
  TDragSource source(QString::fromLocal8Bit(argv[1]));
  source.show();
  return application.exec();
}
