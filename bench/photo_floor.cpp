// The floor for opening a big photo: libjpeg's scaled decode of the file alone (the smallest
// of its scales that still covers nine tenths of the screen) and a bare frameless Qt window
// that shows the result smoothly reduced to fit, centred.
// Usage: photo_floor PHOTO.JPG           the two, one after the other
//        photo_floor --bare PHOTO.JPG    the window alone, of the same size, in grey
//        photo_floor --decode WxH PHOTO.JPG   the decode alone, for a screen of W x H: prints
//                                        "decode MS" (from the file's read to the pixels)

#include <cstdio>  // before jpeglib.h, which needs FILE and size_t

#include <jpeglib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

QImage DecodeScaled(const std::vector<unsigned char>& data, int maxWidth, int maxHeight) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  double fit = std::min({1.0, static_cast<double>(maxWidth) / info.image_width,
                         static_cast<double>(maxHeight) / info.image_height});
  info.scale_denom = 8;
  for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num)
    if (info.scale_num / 8.0 >= fit) break;
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
               QImage::Format_RGB32);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  QSize shown = image.size().scaled(QSize(maxWidth, maxHeight), Qt::KeepAspectRatio);
  if (shown.width() < image.width())
    image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

class TPhotoWindow : public QWidget {
 public:
  explicit TPhotoWindow(QImage Photo) : QWidget(nullptr, Qt::FramelessWindowHint), FPhoto(Photo) {
    setFixedSize(FPhoto.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, FPhoto); }

 private:
  QImage FPhoto;
};

std::vector<unsigned char> ReadPhoto(const char* Path) {
  std::ifstream file(Path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
    int width = 0, height = 0;
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return 2;
    auto start = std::chrono::steady_clock::now();
    QImage image = DecodeScaled(ReadPhoto(argv[3]), width * 9 / 10, height * 9 / 10);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("decode %.2f %dx%d\n", ms, image.width(), image.height());
    return 0;
  }
  bool bare = argc == 3 && std::strcmp(argv[1], "--bare") == 0;
  if (argc != 2 && !bare) {
    std::fprintf(stderr, "usage: %s [--bare] PHOTO.JPG | --decode WxH PHOTO.JPG\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  QApplication application(argc, argv);
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QImage photo;
  if (bare) {
    // The size the photo would show at, from its header alone.
    std::vector<unsigned char> data = ReadPhoto(path);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    QSize shown =
        QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height))
            .scaled(QSize(area.width() * 9 / 10, area.height() * 9 / 10), Qt::KeepAspectRatio);
    jpeg_destroy_decompress(&info);
    photo = QImage(shown, QImage::Format_RGB32);
    photo.fill(Qt::gray);
  } else {
    photo = DecodeScaled(ReadPhoto(path), area.width() * 9 / 10, area.height() * 9 / 10);
  }
  TPhotoWindow window(photo);
  window.move(area.center() - window.rect().center());
  window.show();
  return application.exec();
}
