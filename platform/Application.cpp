#include "Application.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AccessibilitySwitch.h"
#include "Accessible.h"
#include "System.h"

// One hand-over: the method, what runs right after it, and whether both have run, on the
// sender's stack.
struct TApplication::TSyncRequest {
  const std::function<void()>* Method;
  const std::function<void()>* AfterRun;
  std::exception_ptr Error;
  bool Done = false;
};

TApplication& Application() {
  static TApplication application;
  return application;
}

TApplication::TApplication() {
  TForm::SetHost(this);
  InstallAccessibility();
}

TApplication::~TApplication() {
  Finalize();
  TForm::SetHost(nullptr);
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

// The name the program gives itself in its messages.
const char* gProgramName = "foto";
// Set once the main window is gone: the toolkit's complaints about it are no news then.
bool gWindowLost = false;
QtMessageHandler gToolkitMessages = nullptr;

// The toolkit reports a broken display connection in a message and then ends the process from
// inside the message loop, where closing the toolkit crashes; the program ends first instead.
void FilterToolkitMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (message.contains(QStringLiteral("X11 connection broke")) ||
      message.contains(QStringLiteral("Wayland connection broke")) ||
      message.contains(QStringLiteral("Wayland connection experienced a fatal error")))
    TApplication::DisplayLost();
  if (gWindowLost && message.contains(QStringLiteral("XCB error"))) return;
  if (gToolkitMessages) gToolkitMessages(type, context, message);
}

}  // namespace

bool TApplication::Initialize(int argc, char** argv) {
  if (QCoreApplication::instance()) return true;
  if (argc > 0 && argv[0]) gProgramName = argv[0];
  const char* name = argc > 0 && argv[0] ? argv[0] : "foto";
  // In a Wayland session the program is a Wayland client, on X11 an X client; a platform the
  // user chose overrides both. A Wayland display that does not answer leaves X11, if any.
  if (!Set("QT_QPA_PLATFORM") && Set("WAYLAND_DISPLAY") &&
      (WaylandDisplayReachable() || !Set("DISPLAY")))
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  // Repaints reach the X server over the connection rather than through shared memory: with
  // shared memory, a repaint of an area the server may still be reading from the last one (the
  // band, forty times a second) first waits for a round trip to the server, which wakes three
  // threads in two processes. A few kilobytes over the socket cost far less.
  setenv("QT_XCB_NO_MITSHM", "1", 0);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool needsX11 = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
  bool needsWayland = platform && std::strncmp(platform, "wayland", 7) == 0;
  if (needsWayland && !WaylandDisplayReachable()) {
    if (Set("WAYLAND_DISPLAY"))
      std::fprintf(stderr, "%s: cannot reach the Wayland display \"%s\"\n", name,
                   std::getenv("WAYLAND_DISPLAY"));
    else
      std::fprintf(stderr, "%s: no Wayland display (WAYLAND_DISPLAY is not set)\n", name);
    return false;
  }
  if (needsX11 && !DisplayReachable()) {
    if (Set("DISPLAY"))
      std::fprintf(stderr,
                   "%s: cannot open display \"%s\"; to run without a desktop: xvfb-run -a %s\n",
                   name, std::getenv("DISPLAY"), name);
    else
      std::fprintf(stderr,
                   "%s: no display (neither WAYLAND_DISPLAY nor DISPLAY is set); to run without "
                   "a desktop: xvfb-run -a %s\n",
                   name, name);
    return false;
  }
  static int toolkitArgc = 1;
  static char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : const_cast<char*>("foto"), nullptr};
  FToolkit = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
  FToolkit->setQuitOnLastWindowClosed(false);
  gToolkitMessages = qInstallMessageHandler(FilterToolkitMessage);
  // A Wayland compositor tells no other client of a press on the program's window: the button
  // state is the toolkit's own record of what its window was told.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    SetAsyncKeyStateSource([](int vKey) -> int16_t {
      Qt::MouseButton button = vKey == VK_LBUTTON   ? Qt::LeftButton
                               : vKey == VK_RBUTTON ? Qt::RightButton
                               : vKey == VK_MBUTTON ? Qt::MiddleButton
                                                    : Qt::NoButton;
      return button != Qt::NoButton && (QGuiApplication::mouseButtons() & button)
                 ? static_cast<int16_t>(0x8000)
                 : 0;
    });
  FollowAccessibilitySwitch();
  SetDisplayLostHandler(&TApplication::DisplayLost);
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
  return true;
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

int TApplication::Run() {
  if (!FMainForm) return FExitCode;
  FMainForm->Show();
  if (!FTerminated && QCoreApplication::instance()) QCoreApplication::exec();
  Finalize();
  return FExitCode;
}

void TApplication::FormClosed(TForm* Form) {
  if (Form == FMainForm.get()) Terminate();
}

void TApplication::Terminate() {
  FTerminated = true;
  QCoreApplication::quit();
}

void TApplication::HandleException(std::exception_ptr Error) {
  if (OnException) OnException(std::move(Error));
}

void TApplication::WindowLost() {
  if (gWindowLost) return;
  gWindowLost = true;
  std::fprintf(stderr, "%s: the window was closed from outside; ending\n", gProgramName);
  FExitCode = 1;
  Terminate();
}

void TApplication::DisplayLost() {
  // The toolkit's threads may all find the connection broken at once: one line, one end.
  static std::atomic_flag said = ATOMIC_FLAG_INIT;
  if (said.test_and_set())
    for (;;) pause();  // the first one says it and ends the process
  std::fprintf(stderr, "%s: the connection to the display broke; ending\n", gProgramName);
  std::_Exit(1);
}

std::string TApplication::ExeName() const {
  return GetModuleFileName();
}

TRect TApplication::WorkArea() const {
  QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return {0, 0, 1024, 768};
  QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

double TApplication::ScreenScale() const {
  QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->devicePixelRatio() : 1.0;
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
  Synchronize(Method, {}, {});
}

void TApplication::Synchronize(const std::function<void()>& Method,
                               const std::function<void()>& AfterRun,
                               const std::function<void()>& Wait) {
  if (InMainThread()) {
    Method();
    return;
  }
  TSyncRequest request{&Method, &AfterRun, nullptr, false};
  {
    std::lock_guard lock(FSyncLock);
    FSyncQueue.push_back(&request);
    ++FWakeCount;
  }
  FSyncSignal.notify_all();
  PostWake();
  if (Wait) Wait();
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
    if (*request->AfterRun) {
      try {
        (*request->AfterRun)();
      } catch (...) {
        if (!error) error = std::current_exception();
      }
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

std::size_t TApplication::PendingSynchronize() const {
  std::lock_guard lock(FSyncLock);
  return FSyncQueue.size();
}

void TApplication::WakeMainThread() {
  {
    std::lock_guard lock(FSyncLock);
    ++FWakeCount;
  }
  FSyncSignal.notify_all();
}
