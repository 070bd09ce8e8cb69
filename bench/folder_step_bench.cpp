// The step to the next photo of a folder: how long Page Down takes on the user-interface thread
// when the photo was read ahead, beside a step the other way, which decodes the photo there.
// Four photos of 6000 x 4000 pixels (JPEG, quality 90) in a new folder; the window off-screen
// (QT_QPA_PLATFORM=offscreen unless set) on a 1920 x 1080 screen.
// Usage: folder_step_bench [ROUNDS]   Prints "folder_step_ahead_ms M" and
// "folder_step_decoded_ms M", medians of ROUNDS steps each (default 7).

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "PhotoForm.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void Pump(const std::function<bool()>& Done) {
  auto end = TClock::now() + std::chrono::seconds(60);
  while (!Done() && TClock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080", 0);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (!Application().Initialize(argc, argv)) return 1;
  QTemporaryDir folder;
  std::vector<std::string> photos;
  for (int i = 1; i <= 4; ++i) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor::fromHsv(i * 70, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv(i * 70 + 35, 160, 60));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < 4000; y += 97)
      for (int x = 0; x < 6000; x += 89)
        painter.fillRect(x, y, 40, 40, QColor::fromHsv((x + y) % 360, 120, 180));
    painter.end();
    photos.push_back(folder.filePath(QString("photo%1.jpg").arg(i)).toStdString());
    image.save(QString::fromStdString(photos.back()), "JPG", 90);
  }
  auto owned = std::make_unique<TPhotoForm>(photos[1]);
  TPhotoForm& form = *owned;
  form.AfterConstruction();
  form.QFWaitingGradient1->SetEnabled(false);
  std::vector<double> ahead, decoded;
  // Photos are read ahead once the user walks: a step back and one on start the walk at photo2.
  form.StepPhoto(TFolderStep::Previous);
  form.StepPhoto(TFolderStep::Next);
  for (int round = 0; round < rounds; ++round) {
    // photo2 -> photo3, read ahead.
    Pump([&] { return form.ReadAheadPath() == photos[2]; });
    TClock::time_point start = TClock::now();
    form.StepPhoto(TFolderStep::Next);
    ahead.push_back(Ms(TClock::now() - start));
    // photo3 -> photo2, against the read-ahead's direction: decoded on the step.
    Pump([&] { return form.ReadAheadPath() == photos[3]; });
    start = TClock::now();
    form.StepPhoto(TFolderStep::Previous);
    decoded.push_back(Ms(TClock::now() - start));
    // Back to photo2 stepping on: to photo1 (nothing before it to read ahead), then Next.
    form.StepPhoto(TFolderStep::Previous);
    form.StepPhoto(TFolderStep::Next);
  }
  owned.reset();
  Application().Finalize();
  std::printf("folder_step_ahead_ms %.2f\n", Median(ahead));
  std::printf("folder_step_decoded_ms %.2f\n", Median(decoded));
  std::fflush(stdout);
  return 0;
}
