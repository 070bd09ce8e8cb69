#include "Application.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "System.h"

// One hand-over: the method, and whether it has run, on the sender's stack.
struct TApplication::TSyncRequest {
  const std::function<void()>* Method;
  std::exception_ptr Error;
  bool Done = false;
};

TApplication& Application() {
  static TApplication application;
  return application;
}

TApplication::TApplication() = default;

TApplication::~TApplication() {
  Finalize();
}

void TApplication::Finalize() {
  FForms.clear();
  FMainForm.reset();
  FWakeNotifier.reset();
  if (FWakeFd >= 0) close(FWakeFd);
  FWakeFd = -1;
  FToolkit.reset();
}

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void TApplication::Initialize(int argc, char** argv) {
  if (QCoreApplication::instance()) return;
  // The program places and moves its own window, which only X11 allows: on a Wayland session
  // it runs through XWayland unless the user chose a platform.
  if (!Set("QT_QPA_PLATFORM") && Set("WAYLAND_DISPLAY") && Set("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "xcb", 0);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool needsX11 = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
  if (needsX11 && !DisplayReachable()) {
    const char* name = argc > 0 && argv[0] ? argv[0] : "foto";
    if (Set("DISPLAY"))
      std::fprintf(stderr,
                   "%s: cannot open display \"%s\"; to run without a desktop: xvfb-run -a %s\n",
                   name, std::getenv("DISPLAY"), name);
    else
      std::fprintf(stderr,
                   "%s: no display (DISPLAY is not set); to run without a desktop: "
                   "xvfb-run -a %s\n",
                   name, name);
    std::exit(1);
  }
  static int toolkitArgc = 1;
  static char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : const_cast<char*>("foto"), nullptr};
  FToolkit = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
  FToolkit->setQuitOnLastWindowClosed(false);
  // Hand-overs wake the user-interface thread through an event counter that its loop watches:
  // the sending thread only writes to a descriptor and shares nothing with the toolkit.
  FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FWakeFd >= 0) {
    FWakeNotifier = std::make_unique<QSocketNotifier>(FWakeFd, QSocketNotifier::Read);
    QObject::connect(FWakeNotifier.get(), &QSocketNotifier::activated, [this] {
      uint64_t count;  // one read takes the whole count
      if (read(FWakeFd, &count, sizeof count) < 0) count = 0;
      CheckSynchronize();
    });
  }
}

bool TApplication::Initialized() const {
  return QCoreApplication::instance() != nullptr;
}

void TApplication::SetVersion(const std::string& Version) {
  QCoreApplication::setApplicationVersion(QString::fromStdString(Version));
}

std::string TApplication::Version() const {
  return QCoreApplication::applicationVersion().toStdString();
}

void TApplication::AddForm(std::unique_ptr<TForm> Form) {
  if (!FMainForm)
    FMainForm = std::move(Form);
  else
    FForms.push_back(std::move(Form));
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  if (!FTerminated && QCoreApplication::instance()) QCoreApplication::exec();
  Finalize();
}

void TApplication::Terminate() {
  FTerminated = true;
  QCoreApplication::quit();
}

std::string TApplication::ExeName() const {
  return GetModuleFileName();
}

bool TApplication::InMainThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void TApplication::PostWake() {
  if (FWakeFd >= 0) {
    uint64_t one = 1;
    if (write(FWakeFd, &one, sizeof one) == sizeof one) return;
  }
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [this] { CheckSynchronize(); }, Qt::QueuedConnection);
}

void TApplication::Synchronize(const std::function<void()>& Method) {
  if (InMainThread()) {
    Method();
    return;
  }
  TSyncRequest request{&Method, nullptr, false};
  {
    std::lock_guard lock(FSyncLock);
    FSyncQueue.push_back(&request);
    ++FWakeCount;
  }
  FSyncSignal.notify_all();
  PostWake();
  std::unique_lock lock(FSyncLock);
  FSyncSignal.wait(lock, [&] { return request.Done; });
  if (request.Error) std::rethrow_exception(request.Error);
}

bool TApplication::CheckSynchronize() {
  bool ran = false;
  for (;;) {
    TSyncRequest* request;
    {
      std::lock_guard lock(FSyncLock);
      if (FSyncQueue.empty()) return ran;
      request = FSyncQueue.front();
      FSyncQueue.pop_front();
    }
    std::exception_ptr error;
    try {
      (*request->Method)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(FSyncLock);
      request->Error = std::move(error);
      request->Done = true;
    }
    FSyncSignal.notify_all();
    ran = true;
  }
}

void TApplication::WaitWithSynchronize(const std::function<bool()>& Done) {
  for (;;) {
    CheckSynchronize();
    std::unique_lock lock(FSyncLock);
    if (Done()) return;
    if (!FSyncQueue.empty()) continue;
    unsigned long seen = FWakeCount;
    FSyncSignal.wait(lock, [&] { return FWakeCount != seen || !FSyncQueue.empty(); });
  }
}

void TApplication::WakeMainThread() {
  {
    std::lock_guard lock(FSyncLock);
    ++FWakeCount;
  }
  FSyncSignal.notify_all();
}
