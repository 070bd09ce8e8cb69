/*
 * Runs a weston process for as long as a TWeston object lives, and searches screenshots of the X
 * display pixel by pixel for what the program shows there. The constructor fills a temporary
 * folder, spawns weston with it as runtime folder and polls until clients can connect. The
 * destructor stops the process first and removes the folder after it. LogoShows and PhotoOrigin
 * take a fresh capture on every look, so they follow a window as it appears, moves or goes.
 */
#include "Weston.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Whether a client can connect to the Unix socket at `path` now.
bool Answers(const std::string& path) {
  sockaddr_un address{};
  // The length must leave room for the terminating null that the copy below includes.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket file may exist before anything listens on it, so only a successful connect counts.
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

// Failure does not throw: each early return leaves FReady false and a reason in FProblem.
TWeston::TWeston(const std::string& shell, int idleSeconds, int scale) {
  char folder[] = "/tmp/foto-weston-XXXXXX";
  if (!mkdtemp(folder)) {
    FProblem = "mkdtemp failed";
    return;
  }
  FFolder = folder;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // weston starts.
  std::ofstream(FFolder + "/weston.ini")
      << "[core]\nidle-time=0\n[shell]\nbackground-color=0xff305070\npanel-position=none\n"
         "locking=false\n[keyboard]\nkeymap_layout=us\n";
  FSocket = "foto-" + std::to_string(getpid());
  // With scale 2 weston is asked for 512 x 384, which it enlarges back to 1024 x 768 pixels of the
  // display.
  std::vector<std::string> args = {"weston",
                                   "--backend=x11-backend.so",
                                   "--use-pixman",
                                   "--xwayland",
                                   "--idle-time=" + std::to_string(idleSeconds),
                                   "--shell=" + shell,
                                   "--width=" + std::to_string(kOutputWidth / scale),
                                   "--height=" + std::to_string(kOutputHeight / scale),
                                   "--scale=" + std::to_string(scale),
                                   "--socket=" + FSocket,
                                   "--config=" + FFolder + "/weston.ini",
                                   "--log=" + FFolder + "/weston.log"};
  // These pointers lead into the strings of `args`, which must not change until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // Both variables are dropped, so the folder added below is the only runtime folder weston sees;
  // DISPLAY stays for its X11 backend.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) && std::strncmp(*e, "WAYLAND_DISPLAY=", 16))
      env.emplace_back(*e);
  env.push_back("XDG_RUNTIME_DIR=" + FFolder);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&FPid, "weston", &actions, nullptr, argv.data(), envp.data())) FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (FPid < 0) {
    FProblem = "weston cannot be started (Debian package weston)";
    return;
  }
  // Ready once the Wayland socket answers and the X server's number is known; a weston that ends
  // meanwhile is given up at once.
  const std::string log = FFolder + "/weston.log", socket = FFolder + "/" + FSocket;
  bool ended = false;
  bool ready = WaitFor(
      [&] {
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
          // The process is reaped here, so its id may be reused and the destructor must not signal
          // it.
          FPid = -1;
          ended = true;
          return true;
        }
        const std::string all = ReadWholeFile(log);
        const std::string said = "xserver listening on display :";
        if (size_t at = all.find(said); at != std::string::npos && FXDisplay.empty()) {
          size_t digits = at + said.size();
          // A digit run counts only once another character follows it: a half-written log ending
          // in ":1" could still become ":12".
          size_t end = all.find_first_not_of("0123456789", digits);
          if (end != std::string::npos && end > digits)
            FXDisplay = ":" + all.substr(digits, end - digits);
        }
        return !FXDisplay.empty() && Answers(socket);
      },
      std::chrono::seconds(30));
  if (ended || !ready) {
    std::string text = FileTail(log, 800);
    FProblem = std::string(ended ? "weston ended as it started"
                                 : "weston did not answer within "
                                   "30 s") +
               "; the end of its log:\n" + text;
    return;
  }
  FReady = true;
}

// The guard matters because kill with -1 would signal every process the user may signal. Each
// branch also reaps the child.
TWeston::~TWeston() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    if (!WaitFor([&] { return waitpid(FPid, nullptr, WNOHANG) == FPid; },
                 std::chrono::seconds(10))) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  std::error_code ignored;
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
}

// Tries positions row by row and leaves a position at its first differing pixel. A patch larger
// than the output gives no match.
std::optional<std::pair<int, int>> Find(const TShot& output, const TShot& patch) {
  for (int y = 0; y + patch.Height <= output.Height; ++y)
    for (int x = 0; x + patch.Width <= output.Width; ++x) {
      bool same = true;
      for (int py = 0; py < patch.Height && same; ++py)
        for (int px = 0; px < patch.Width && same; ++px)
          same = output.At(x + px, y + py) == patch.At(px, py);
      if (same) return std::pair{x, y};
    }
  return std::nullopt;
}

// The first call runs the program in the environment of that moment; later calls reuse the
// picture.
const TShot& Logo() {
  static const TShot logo = [] {
    TProgramRun run(Ini({}));
    TShot shot;
    if (run.WaitForWindow()) shot = run.CaptureClient(0, 0, 60, 16);
    return shot;
  }();
  return logo;
}

bool LogoShows() {
  return Find(Capture(0, 0, kOutputWidth - 40, kOutputHeight - 40), Logo()).has_value();
}

std::optional<std::pair<int, int>> FindColour(const TShot& output, uint32_t colour, int tolerance,
                                              int block) {
  // Compares the three low bytes separately and ignores the top one: with tolerance 2, 0x80
  // accepts 0x7E to 0x82.
  auto near = [&](uint32_t pixel) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                   static_cast<int>((colour >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  auto square = [&](int x, int y) {
    if (x + block > output.Width || y + block > output.Height) return false;
    for (int dy = 0; dy < block; ++dy)
      for (int dx = 0; dx < block; ++dx)
        if (!near(output.At(x + dx, y + dy))) return false;
    return true;
  };
  for (int y = 0; y < output.Height; ++y)
    for (int x = 0; x < output.Width; ++x)
      if (near(output.At(x, y)) && square(x, y)) return std::pair{x, y};
  return std::nullopt;
}

std::optional<std::pair<int, int>> PhotoOrigin(uint32_t colour, int tolerance) {
  std::optional<std::pair<int, int>> last, now;
  bool still = WaitFor([&] {
    now = FindColour(Capture(0, 0, kOutputWidth, kOutputHeight), colour, tolerance, 16);
    // Two captures in a row must agree, so the first never suffices. The test of `now` keeps two
    // misses from counting as agreement.
    bool same = now && now == last;
    last = now;
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return same;
  });
  return still ? last : std::nullopt;
}
