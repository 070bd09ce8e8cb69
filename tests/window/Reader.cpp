#include "Reader.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts a program with the given environment and standard input, output and error (-1: as
// ours), and `fd3` (-1: none) as its descriptor 3; its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err = -1, int fd3 = -1) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// This process's environment without the variables named in `drop` or set in `extra`, plus
// `extra` (where a name comes twice, the later entry counts).
std::vector<std::string> ProcessEnvironment(const std::vector<std::string>& drop,
                                            const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& name, std::size_t from) {
    for (std::size_t i = from; i < extra.size(); ++i)
      if (NameOf(extra[i]) == name) return true;
    return false;
  };
  for (char** e = environ; *e; ++e) {
    std::string name = NameOf(*e);
    if (std::find(drop.begin(), drop.end(), name) == drop.end() && !overridden(name, 0))
      env.push_back(*e);
  }
  for (std::size_t i = 0; i < extra.size(); ++i)
    if (!overridden(NameOf(extra[i]), i + 1)) env.push_back(extra[i]);
  return env;
}

// A file of the session's own, opened for a process's output.
int OpenLog(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The end of a process's log, to show why a step did not happen.
std::string LogTail(const std::string& path, std::size_t bytes = 2000) {
  std::string text = FileTail(path, bytes);
  return text.empty() ? "(its log is empty)" : "its log ends:\n" + text;
}

// A file of /proc, read in one go; "" when the process is gone, even while it is read.
std::string ReadProc(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fd);
  return n < 0 ? "" : text;
}

// The command line of a process, its arguments joined by spaces; "" when it is gone.
std::string CommandLine(pid_t pid) {
  std::string command = ReadProc("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  return command;
}

// The processes started by `pid`, and theirs, as the kernel lists them: each before those it
// started.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream children(ReadProc(task.path() / "children"));
    pid_t child;
    while (children >> child) {
      found.push_back(child);
      for (pid_t grandchild : Descendants(child)) found.push_back(grandchild);
    }
  }
  return found;
}

// The fields of /proc/PID/stat after the name: the state first; none when there is no such
// process.
std::optional<std::vector<std::string>> StatFields(pid_t pid) {
  std::string line = ReadProc("/proc/" + std::to_string(pid) + "/stat");
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream in(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  if (fields.size() < 20) return std::nullopt;
  return fields;
}

// True while the process runs: one that has ended but is not yet collected (a zombie) does not.
bool Alive(pid_t pid) {
  auto fields = StatFields(pid);
  return fields && (*fields)[0] != "Z" && (*fields)[0] != "X";
}

// One process as it was when seen: its id and its start time, which tells it from a later
// process given the same id.
struct TSeen {
  pid_t Pid = -1;
  std::string Start;
};

TSeen Seen(pid_t pid) {
  auto fields = StatFields(pid);
  return {pid, fields ? (*fields)[19] : ""};
}

// True once the process is collected: the kernel no longer lists it (or lists another by its id).
bool Gone(const TSeen& seen) {
  auto fields = StatFields(seen.Pid);
  return seen.Start.empty() || !fields || (*fields)[19] != seen.Start;
}

// What became of a process that is not gone.
std::string Left(const TSeen& seen, const std::string& what) {
  return what + " " + std::to_string(seen.Pid) + " (" + CommandLine(seen.Pid) + ") " +
         (Alive(seen.Pid) ? "still runs" : "was left uncollected (a zombie)") + "; ";
}

// Ends a process that is not our child and waits until its parent has collected it: asks, then
// insists. False when it is still there.
bool End(const TSeen& seen) {
  if (Gone(seen)) return true;
  kill(seen.Pid, SIGTERM);
  if (WaitFor([&] { return Gone(seen); }, std::chrono::seconds(5))) return true;
  kill(seen.Pid, SIGKILL);
  return WaitFor([&] { return Gone(seen); }, std::chrono::seconds(5));
}

// Ends each of the processes, those started last first, so that each one's parent is still
// there to collect it.
std::string EndAll(const std::vector<TSeen>& processes, const std::string& what) {
  std::string left;
  for (auto it = processes.rbegin(); it != processes.rend(); ++it)
    if (!End(*it)) left += Left(*it, what);
  return left;
}

std::vector<TSeen> SeenDescendants(pid_t pid) {
  std::vector<TSeen> seen;
  if (pid > 0)
    for (pid_t d : Descendants(pid)) seen.push_back(Seen(d));
  return seen;
}

// True once a child of ours has ended; it stays to be collected.
bool HasEnded(pid_t child) {
  siginfo_t info{};
  return child > 0 && waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// How a child of ours that has ended did so (given a moment, when it has just closed its
// output, to be seen as ended).
std::string HowItEnded(pid_t child) {
  WaitFor([&] { return HasEnded(child); }, std::chrono::seconds(1));
  siginfo_t info{};
  if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != child)
    return "it still runs";
  return info.si_code == CLD_EXITED ? "it ended with status " + std::to_string(info.si_status)
                                    : "it was ended by signal " + std::to_string(info.si_status);
}

// Ends a child of ours and collects it.
void EndChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(5))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

// Runs a command (an absolute path) with this process's environment; its exit status and what
// it wrote on its standard output and error.
std::pair<int, std::string> Output(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  pid_t pid = Spawn(argv, ProcessEnvironment({}, {}), -1, fds[1], fds[1]);
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return {-1, output};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A call on a bus given by its address, a reply awaited at most 5 s; its exit status and reply.
std::pair<int, std::string> Call(const std::string& bus, const std::string& destination,
                                 const std::string& path, const std::string& method,
                                 const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"/usr/bin/dbus-send",
                                   "--bus=" + bus,
                                   "--print-reply=literal",
                                   "--reply-timeout=5000",
                                   "--dest=" + destination,
                                   path,
                                   method};
  argv.insert(argv.end(), args.begin(), args.end());
  return Output(argv);
}

std::string Trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// Reads a line from `fd` until it is complete, the writer closes it or `limit` passes.
std::string ReadLine(int fd, std::chrono::milliseconds limit) {
  std::string text;
  auto end = std::chrono::steady_clock::now() + limit;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, n);
  }
  return text;
}

// The accessibility bus of another session, left on the display's root window by a launcher
// that knew the display; "" when there is none.
std::string ForeignAccessibilityBus() {
  Display* display = TestDisplay();
  Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  if (property == None) return "";
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    value.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return value;
}

std::string Launcher() {
  for (const char* path :
       {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Limits for a step that should take a moment: guards against hanging, generous for a loaded
// machine; a step whose process has ended gives up at once.
constexpr std::chrono::seconds kStepLimit(30);
constexpr std::chrono::seconds kOrcaLimit(60);

// Variables that must never reach a session's programs from the caller: another session's
// display servers, buses and screen-reader settings.
const std::vector<std::string> kForeign = {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS",
                                           "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"};

}  // namespace

TReaderSession::TReaderSession(TSwitch Switch, TSessionUse use) {
  char pattern[] = "/tmp/foto-reader-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;
  if (!Start(Switch)) return;
  if (use == suTest) {
    FJoined = std::make_unique<TEnvironment>();
    for (const auto& entry : FEnvironment)
      FJoined->Set(NameOf(entry).c_str(), entry.substr(entry.find('=') + 1));
    // One the caller had would send the test's programs to another bus.
    FJoined->Set("AT_SPI_BUS_ADDRESS", std::nullopt);
  }
  FReady = true;
}

bool TReaderSession::Start(TSwitch Switch) {
  fs::path folder = FFolder, run = folder / "run", home = folder / "home";
  for (const fs::path& f : {run, home / ".config", home / ".cache", home / ".local/share"})
    fs::create_directories(f);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  FEnvironment = {"XDG_RUNTIME_DIR=" + run.string(),
                  "HOME=" + home.string(),
                  "XDG_CONFIG_HOME=" + (home / ".config").string(),
                  "XDG_CACHE_HOME=" + (home / ".cache").string(),
                  "XDG_DATA_HOME=" + (home / ".local/share").string(),
                  "GSETTINGS_BACKEND=memory"};

  std::string foreign = ForeignAccessibilityBus();
  if (!foreign.empty()) {
    FProblem =
        "the display is not the test's own: its root window names another session's "
        "accessibility bus (AT_SPI_BUS " +
        foreign + "), which the program would join";
    return false;
  }

  // The session bus, with its socket in the session's runtime folder; it tells its address on
  // descriptor 3 once it listens. It knows no display, so nothing it starts leaves a mark on
  // the display.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[1]);
  std::string busLog = FFolder + "/dbus.log";
  int log = OpenLog(busLog);
  FBusPid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=unix:dir=" + run.string(), "--print-address=3"},
                  ProcessEnvironment(kForeign, FEnvironment), -1, log, log, writeEnd);
  close(writeEnd);
  close(log);
  FBusAddress = FBusPid > 0 ? Trimmed(ReadLine(fds[0], kStepLimit)) : "";
  close(fds[0]);
  if (FBusAddress.empty()) {
    FProblem = "the session bus (dbus-daemon) told no address: " +
               (FBusPid > 0 ? HowItEnded(FBusPid) : "it did not start") + "; " + LogTail(busLog);
    return false;
  }
  FEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=" + FBusAddress);

  // The AT-SPI bus, its socket in the session's runtime folder; without DISPLAY it leaves no
  // mark on the display for other programs to find. The switch it keeps lives in memory only,
  // never in the user's settings.
  std::string launcher = Launcher();
  if (launcher.empty()) {
    FProblem = "no at-spi-bus-launcher (Debian package at-spi2-core)";
    return false;
  }
  std::string launcherLog = FFolder + "/at-spi-bus-launcher.log";
  log = OpenLog(launcherLog);
  FLauncherPid = Spawn({launcher, "--launch-immediately"},
                       ProcessEnvironment(kForeign, FEnvironment), -1, log, log);
  close(log);
  // Asked of the session bus itself: a call to the launcher's name before it holds it would
  // make the bus start a launcher of its own.
  auto owned = [&] {
    return Call(FBusAddress, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetNameOwner", {"string:org.a11y.Bus"})
               .first == 0;
  };
  WaitFor([&] { return owned() || HasEnded(FLauncherPid); }, kStepLimit);
  if (FLauncherPid <= 0 || !owned()) {
    FProblem = "the AT-SPI bus launcher did not take its name (org.a11y.Bus) on the session bus: " +
               (FLauncherPid > 0 ? HowItEnded(FLauncherPid) : "it did not start") + "; " +
               LogTail(launcherLog);
    return false;
  }
  auto [status, address] =
      Call(FBusAddress, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress");
  FAccessibilityBus = Trimmed(address);
  if (status != 0 || FAccessibilityBus.empty()) {
    FProblem = "the AT-SPI bus launcher gave no address of the accessibility bus: " + address +
               "; " + LogTail(launcherLog);
    return false;
  }
  if (FAccessibilityBus.starts_with("unix:path=") &&
      !FAccessibilityBus.starts_with("unix:path=" + run.string() + "/")) {
    FProblem = "the accessibility bus is not the session's own: " + FAccessibilityBus;
    return false;
  }
  // The registry, which the accessibility bus starts when it is first called.
  auto registry = [&] {
    return Call(FAccessibilityBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                "org.freedesktop.DBus.Properties.Get",
                {"string:org.a11y.atspi.Accessible", "string:ChildCount"});
  };
  WaitFor([&] { return registry().first == 0 || HasEnded(FLauncherPid); }, kStepLimit);
  if (auto [answer, said] = registry(); answer != 0) {
    FProblem = "the AT-SPI registry did not answer on the accessibility bus: " + said + "; " +
               LogTail(launcherLog);
    return false;
  }
  // Started detached (its parent is no process of ours), it is ended by its process id.
  auto [known, owner] =
      Call(FAccessibilityBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
           "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:org.a11y.atspi.Registry"});
  std::istringstream words(owner);
  std::string word;
  while (words >> word) {
  }
  if (known != 0 || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
    FProblem = "the AT-SPI registry's process is not known: " + owner;
    return false;
  }
  TSeen registryProcess = Seen(std::stoi(word));
  FRegistryPid = registryProcess.Pid;
  FRegistryStart = registryProcess.Start;
  if (!SetSwitch(Switch)) {
    FProblem = "the accessibility switch cannot be set";
    return false;
  }
  return true;
}

bool TReaderSession::SetSwitch(TSwitch Switch) {
  return Call(FBusAddress, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
              {"string:org.a11y.Status", "string:IsEnabled",
               std::string("variant:boolean:") + (Switch == swOn ? "true" : "false")})
             .first == 0;
}

TReaderSession::~TReaderSession() {
  FJoined.reset();
  // The registry first: started detached, it is no process of ours, and another process
  // collects it.
  TSeen registry{FRegistryPid, FRegistryStart};
  if (FRegistryPid > 0 && !Gone(registry)) {
    kill(FRegistryPid, SIGTERM);
    if (!WaitFor([&] { return Gone(registry) || !Alive(FRegistryPid); }, std::chrono::seconds(5)))
      kill(FRegistryPid, SIGKILL);
  }
  // What the launcher's bus started, the bus, the launcher; then what the session bus
  // started, and the session bus.
  EndAll(SeenDescendants(FLauncherPid), "a process of the AT-SPI bus");
  EndChild(FLauncherPid);
  EndAll(SeenDescendants(FBusPid), "a process of the session bus");
  EndChild(FBusPid);
  std::error_code ignored;
  fs::remove_all(FFolder, ignored);
}

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// True when speech-dispatcher answers on its socket (SSIP: QUIT, to which it says 231).
bool SpeechAnswers(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, "QUIT\r\n", 6) == 6)
    reply = ReadLine(fd, std::chrono::seconds(5));
  close(fd);
  return reply.starts_with("231");
}

// The helpers a test's Orca runs with: a pgrep that looks only where it is told, and the
// module through which Orca names its process.
fs::path OrcaHelpers() {
  return fs::path(FOTO_READER).parent_path() / "orca";
}

}  // namespace

TOrca::TOrca(const TReaderSession& session, TOrcaSight sight) {
  std::string pattern = session.Folder() + "/orca-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;
  fs::path folder = FFolder, home = folder / "home", prefs = folder / "prefs";
  for (const fs::path& f : {home / ".config", home / ".cache", home / ".local/share", prefs})
    fs::create_directories(f);
  // Sound goes nowhere: through ALSA to a device that takes it and plays nothing.
  WriteFile(home / ".asoundrc", "pcm.!default { type null }\n");
  fs::create_directories(home / ".config/speech-dispatcher");
  WriteFile(home / ".config/speech-dispatcher/speechd.conf",
            ReadWholeFile("/etc/speech-dispatcher/speechd.conf") +
                "\nAudioOutputMethod \"alsa\"\nDefaultModule espeak-ng\n");
  // Orca's defaults, but for the place of a list item among the others ("3 of 32"), which a
  // user turns on in its preferences ("Speak position in list").
  WriteFile(prefs / "user-settings.conf",
            R"({"general": {"enablePositionSpeaking": true},
                "profiles": {"default": {"profile": ["Default", "default"],
                                         "pronunciations": {}, "keybindings": {}}},
                "pronunciations": {}, "keybindings": {}})");
  std::string socket = (folder / "speechd.sock").string();
  const char* path = std::getenv("PATH");
  std::vector<std::string> extra = session.Environment();
  for (const std::string& entry : std::vector<std::string>{
           "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
           "XDG_CACHE_HOME=" + (home / ".cache").string(),
           "XDG_DATA_HOME=" + (home / ".local/share").string(),
           "SPEECHD_ADDRESS=unix_socket:" + socket, "SHELL=/bin/sh",
           "AT_SPI_BUS_ADDRESS=" + session.AccessibilityBus(),
           "PATH=" + OrcaHelpers().string() + ":" + (path ? path : "/usr/bin:/bin"),
           "FOTO_ORCA_PEERS=" +
               (sight == osTest ? std::string("session") : std::to_string(getpid()))})
    extra.push_back(entry);
  if (sight == osTest) extra.push_back("PYTHONPATH=" + OrcaHelpers().string());
  std::vector<std::string> env =
      ProcessEnvironment({"WAYLAND_DISPLAY", "SESSION_MANAGER", "PYTHONPATH", "PYTHONHOME"}, extra);

  std::string speechLog = FFolder + "/speech-dispatcher.log";
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = OpenLog(speechLog);
  FSpeechPid = Spawn(
      {"/usr/bin/speech-dispatcher", "--run-single", "--communication-method", "unix_socket",
       "--socket-path", socket, "--pid-file", FFolder + "/speech-dispatcher.pid", "--timeout", "0"},
      env, quiet, log, log);
  close(log);
  WaitFor([&] { return SpeechAnswers(socket) || HasEnded(FSpeechPid); }, kStepLimit);
  if (FSpeechPid <= 0 || !SpeechAnswers(socket)) {
    close(quiet);
    FProblem = "speech-dispatcher did not answer on its socket: " +
               (FSpeechPid > 0 ? HowItEnded(FSpeechPid) : "it did not start") + "; " +
               LogTail(speechLog);
    return;
  }
  // Orca writes its log to the terminal `script` gives it, a line at a time, and `script`
  // passes each on to the file at once (a log file of Orca's own fills in blocks). Under
  // script, Orca leads a process session of its own.
  FLog = FFolder + "/orca.log";
  FScriptPid =
      Spawn({"/usr/bin/script", "-qfec",
             "exec orca --user-prefs=" + prefs.string() + " --debug-file=/dev/stdout", FLog},
            env, quiet, quiet, quiet);
  close(quiet);
  const std::string on = "Screen reader on";
  WaitFor(
      [&] {
        ReadLog();
        return std::any_of(FSaid.begin(), FSaid.end(),
                           [&](const std::string& s) { return s.find(on) != std::string::npos; }) ||
               HasEnded(FScriptPid);
      },
      kOrcaLimit);
  if (FScriptPid <= 0 || !SaidUpTo(on, std::chrono::milliseconds(0))) {
    FProblem = "Orca did not say \"" + on + "\": " +
               (FScriptPid <= 0 ? "script did not start"
                : HasEnded(FScriptPid)
                    ? HowItEnded(FScriptPid)
                    : "it still runs after " + std::to_string(kOrcaLimit.count()) + " s") +
               "; " + LogTail(FLog);
    return;
  }
  for (pid_t child : Descendants(FScriptPid))
    if (CommandLine(child).find("orca") != std::string::npos) {
      TSeen orca = Seen(child);
      FOrcaPid = orca.Pid;
      FOrcaStart = orca.Start;
      break;
    }
  FReady = true;
}

bool TOrca::Running() const {
  return FOrcaPid > 0 && !Gone({FOrcaPid, FOrcaStart}) && Alive(FOrcaPid);
}

std::string TOrca::Stop() {
  if (FStopped) return "";
  FStopped = true;
  std::string left;
  if (FScriptPid > 0) {
    // Orca first; script, which collects it once it has ended, then ends by itself. (Ended
    // before Orca, script would leave it uncollected, and a zombie Orca still counts as one.)
    std::vector<TSeen> started = SeenDescendants(FScriptPid), orcas;
    for (const TSeen& seen : started)
      if (CommandLine(seen.Pid).find("orca") != std::string::npos) {
        kill(seen.Pid, SIGKILL);
        orcas.push_back(seen);
      }
    int status;
    if (!WaitFor([&] { return waitpid(FScriptPid, &status, WNOHANG) == FScriptPid; },
                 std::chrono::seconds(10))) {
      left += "script did not end when Orca did; ";
      EndChild(FScriptPid);
    }
    // Collected by script before it ended: an Orca the kernel still lists now is a zombie
    // that nobody of ours collects.
    for (const TSeen& orca : orcas)
      if (!Gone(orca)) left += Left(orca, "Orca");
    left += EndAll(started, "a process under script");
  }
  if (FSpeechPid > 0) {
    std::vector<TSeen> modules = SeenDescendants(FSpeechPid);
    EndChild(FSpeechPid);
    left += EndAll(modules, "a module of speech-dispatcher");
  }
  return left;
}

TOrca::~TOrca() {
  Stop();
}

void TOrca::ReadLog() {
  std::ifstream in(FLog, std::ios::binary);
  if (!in) return;
  in.seekg(FLogRead);
  std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FLogRead += static_cast<long>(added.size());
  FLogTail += added;
  const std::string mark = "SPEECH OUTPUT: '";
  for (auto newline = FLogTail.find('\n'); newline != std::string::npos;
       newline = FLogTail.find('\n')) {
    std::string line = FLogTail.substr(0, newline);
    FLogTail.erase(0, newline + 1);
    // SPEECH OUTPUT: 'text'{voice} or 'text' {voice}
    auto start = line.find(mark);
    if (start == std::string::npos) continue;
    start += mark.size();
    auto end = line.find("'{", start);
    if (end == std::string::npos) end = line.find("' {", start);
    if (end == std::string::npos) end = line.rfind('\'');
    if (end == std::string::npos || end < start) continue;
    FSaid.push_back(line.substr(start, end - start));
  }
}

std::optional<std::vector<std::string>> TOrca::SaidUpTo(const std::string& text,
                                                        std::chrono::milliseconds limit) {
  std::optional<std::vector<std::string>> said;
  WaitFor(
      [&] {
        ReadLog();
        for (std::size_t i = FTaken; i < FSaid.size(); ++i)
          if (FSaid[i].find(text) != std::string::npos) {
            said.emplace(FSaid.begin() + static_cast<std::ptrdiff_t>(FTaken),
                         FSaid.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            FTaken = i + 1;
            return true;
          }
        return false;
      },
      limit);
  return said;
}

TReader::TReader(const std::string& command, pid_t program, const std::vector<std::string>& args) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Debian's own Python, which has pyatspi, whatever python3 comes first on the path.
  std::vector<std::string> argv = {"/usr/bin/python3", FOTO_READER, command,
                                   std::to_string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  FPid = Spawn(argv, ProcessEnvironment({}, {}), in[0], out[1]);
  close(out[1]);
  close(in[0]);
  FOut = out[0];
  FIn = in[1];
  if (FPid <= 0) throw std::runtime_error("cannot start the screen-reader client");
}

TReader::~TReader() {
  if (FIn >= 0) close(FIn);
  if (!Wait(std::chrono::seconds(5))) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  if (FOut >= 0) close(FOut);
}

std::optional<std::vector<std::string>> TReader::Next(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto newline = FBuffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = FBuffer.substr(0, newline);
      FBuffer.erase(0, newline + 1);
      std::vector<std::string> fields;
      std::istringstream in(line);
      std::string field;
      while (std::getline(in, field, '\t')) fields.push_back(field);
      return fields;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{FOut, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(FOut, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    FBuffer.append(buffer, n);
  }
}

std::optional<int> TReader::Wait(std::chrono::milliseconds limit) {
  if (FEnded) return std::nullopt;
  int status = 0;
  if (!WaitFor([&] { return waitpid(FPid, &status, WNOHANG) == FPid; }, limit)) return std::nullopt;
  FEnded = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
