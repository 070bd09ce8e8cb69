// A file watch that watches nothing: linked into foto_unwatched, the program as it is but
// without the caption file's watch, the floor for the processor time of the watch.

#include "FileWatch.h"

#include <QSocketNotifier>
#include <QTimer>

TFileWatch::TFileWatch(std::string FileName, bool AnyCase)
    : FFileName(std::move(FileName)), FAnyCase(AnyCase) {}

std::vector<std::string> TFileWatch::Files() const {
  return {};
}

TFileWatch::~TFileWatch() = default;
