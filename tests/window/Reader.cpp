#include "Reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Harness.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts a program with the given environment and standard input, output and error (-1: as
// ours); its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err = -1) {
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
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// This process's environment, without the variables named, plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                     const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool dropped = false;
    for (const auto& name : drop) dropped = dropped || entry.starts_with(name + "=");
    if (!dropped) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The processes started by `pid`, and theirs, as the kernel lists them.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t child;
    while (children >> child) {
      found.push_back(child);
      for (pid_t grandchild : Descendants(child)) found.push_back(grandchild);
    }
  }
  return found;
}

// True while the process runs: one that has ended but is not yet collected (a zombie) does not.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Ends a process that is not our child: asks, then insists.
void End(pid_t pid) {
  if (pid <= 0 || !Alive(pid)) return;
  kill(pid, SIGTERM);
  if (!WaitFor([&] { return !Alive(pid); }, std::chrono::seconds(5))) kill(pid, SIGKILL);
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

std::string Launcher() {
  for (const char* path :
       {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

}  // namespace

TReaderSession::TReaderSession(TSwitch Switch) {
  char pattern[] = "/tmp/foto-reader-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;

  // The session bus forks away and tells its address and process id on its output. It knows
  // no display, so nothing it starts leaves a mark on the display.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t starter = Spawn({"/usr/bin/dbus-daemon", "--session", "--fork", "--nopidfile",
                         "--address=unix:dir=" + FFolder, "--print-address=1", "--print-pid=1"},
                        Environment({"DISPLAY"}, {}), -1, pipeFds[1]);
  close(pipeFds[1]);
  std::string output;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipeFds[0]);
  if (starter > 0) waitpid(starter, nullptr, 0);
  std::istringstream lines(output);
  std::string address;
  lines >> address >> FBusPid;
  if (address.empty() || FBusPid <= 0) {
    FProblem = "the session bus did not start (dbus-daemon): " + output;
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // The AT-SPI bus, its socket in the test's folder; without DISPLAY it leaves no mark on the
  // display for other programs to find. The switch it keeps lives in memory only, never in the
  // user's settings.
  std::string launcher = Launcher();
  if (launcher.empty()) {
    FProblem = "no at-spi-bus-launcher (Debian package at-spi2-core)";
    return;
  }
  FLauncherPid = Spawn({launcher, "--launch-immediately"},
                       Environment({"DISPLAY", "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND"},
                                   {"XDG_RUNTIME_DIR=" + FFolder, "GSETTINGS_BACKEND=memory"}),
                       -1, -1);
  // Asked of the bus itself: a call to the launcher's name before it holds it would make the
  // bus start a launcher of its own, with this display, whose mark on the display outlives it.
  bool registered =
      FLauncherPid > 0 && WaitFor([] {
        return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                           "string:org.a11y.Bus"}) == 0;
      });
  if (!registered) {
    FProblem = "the AT-SPI bus did not start";
    return;
  }
  if (!SetSwitch(Switch)) {
    FProblem = "the accessibility switch cannot be set";
    return;
  }
  FReady = true;
}

bool TReaderSession::SetSwitch(TSwitch Switch) {
  return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                     "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                     "string:org.a11y.Status", "string:IsEnabled",
                     std::string("variant:boolean:") + (Switch == swOn ? "true" : "false")}) == 0;
}

TReaderSession::~TReaderSession() {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The launcher's bus and what that bus started, then the launcher, then the session bus and
  // what it started.
  std::vector<pid_t> started = FLauncherPid > 0 ? Descendants(FLauncherPid) : std::vector<pid_t>{};
  if (FBusPid > 0)
    for (pid_t pid : Descendants(FBusPid)) started.push_back(pid);
  for (auto it = started.rbegin(); it != started.rend(); ++it) End(*it);
  EndChild(FLauncherPid);
  End(FBusPid);
  std::error_code ignored;
  fs::remove_all(FFolder, ignored);
}

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The first process under `pid` whose command line holds `part`, or -1.
pid_t DescendantRunning(pid_t pid, const std::string& part) {
  for (pid_t child : Descendants(pid))
    if (ReadWholeFile("/proc/" + std::to_string(child) + "/cmdline").find(part) !=
        std::string::npos)
      return child;
  return -1;
}

}  // namespace

TOrca::TOrca(const TReaderSession& session) : FFolder(session.Folder() + "/orca") {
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
  std::vector<std::string> env =
      Environment({"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                   "GSETTINGS_BACKEND", "SPEECHD_ADDRESS", "SHELL"},
                  {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                   "XDG_CACHE_HOME=" + (home / ".cache").string(),
                   "XDG_DATA_HOME=" + (home / ".local/share").string(), "GSETTINGS_BACKEND=memory",
                   "SPEECHD_ADDRESS=unix_socket:" + socket, "SHELL=/bin/sh"});
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  FSpeechPid = Spawn({"/usr/bin/speech-dispatcher", "--run-single", "--communication-method",
                      "unix_socket", "--socket-path", socket, "--timeout", "0"},
                     env, quiet, quiet, quiet);
  if (FSpeechPid <= 0 || !WaitFor([&] { return fs::exists(socket); })) {
    close(quiet);
    FProblem = "speech-dispatcher did not start";
    return;
  }
  // Orca writes its log to the terminal `script` gives it, a line at a time, and `script`
  // passes each on to the file at once (a log file of Orca's own fills in blocks).
  std::string log = (folder / "orca.log").string();
  FScriptPid =
      Spawn({"/usr/bin/script", "-qfec",
             "exec orca --user-prefs=" + prefs.string() + " --debug-file=/dev/stdout", log},
            env, quiet, quiet, quiet);
  close(quiet);
  FLog = log;
  if (FScriptPid <= 0 || !SaidUpTo("Screen reader on", std::chrono::seconds(30))) {
    FProblem = "Orca did not start";
    return;
  }
  FReady = true;
}

TOrca::~TOrca() {
  if (FScriptPid > 0) {
    pid_t orca = DescendantRunning(FScriptPid, "/usr/bin/orca");
    if (orca > 0) kill(orca, SIGKILL);
    EndChild(FScriptPid);
  }
  if (FSpeechPid > 0) {
    std::vector<pid_t> modules = Descendants(FSpeechPid);
    EndChild(FSpeechPid);
    for (pid_t module : modules) End(module);
  }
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
  FPid = Spawn(argv, Environment({}, {}), in[0], out[1]);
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
