// A file watch that watches nothing: linked into foto_unwatched, the program as it is but
// without the caption file's watch, the floor for the processor time of the watch.

#include "FileWatch.h"

#include <QSocketNotifier>
#include <QTimer>

TFileWatch::TFileWatch(std::string FileName) : FFileName(std::move(FileName)) {}

TFileWatch::~TFileWatch() = default;
