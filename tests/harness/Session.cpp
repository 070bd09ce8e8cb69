/*
 * Starts a private Xvfb server and points the test process at it. The server reports its display
 * number through a pipe, and the constructor waits until that line is whole, the server ends or
 * the limit passes. A session builds the home first, then the server, then sets DISPLAY; a failure
 * at any step leaves a text in FProblem and the session not ready.
 */
#include "Session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Harness.h"

extern char** environ;

TXvfb::TXvfb(const std::string& screen, const std::string& log, std::chrono::milliseconds limit) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the server; only the copy made at descriptor 3
  // survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    FProblem = "pipe failed";
    return;
  }
  // The server writes its display number to descriptor 3 once it accepts clients.
  const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                        screen.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.empty() ? "/dev/null" : log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  int failed = posix_spawnp(&FPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read returns 0 once the server is gone, instead of waiting
  // for more.
  close(fds[1]);
  if (failed) {
    FPid = -1;
    close(fds[0]);
    FProblem = "cannot start Xvfb (Debian package xvfb)";
    return;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + limit;
  bool ended = false, whole = false;
  while (!whole && !ended && std::chrono::steady_clock::now() < end) {
    pollfd event{fds[0], POLLIN, 0};
    // Waits in slices of 100 ms, so that the server's end and the time limit are looked at even
    // when nothing arrives.
    if (poll(&event, 1, 100) > 0) {
      char buffer[16];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) number.append(buffer, static_cast<size_t>(n));
      // The number may come in pieces, and only the newline shows it is complete: "1" and then
      // "2\n" makes ":12".
      whole = number.find('\n') != std::string::npos;
      ended = n == 0 && !whole;
    }
    if (!whole && waitpid(FPid, nullptr, WNOHANG) == FPid) {
      // The server is collected here, so Stop must find no process id to signal.
      FPid = -1;
      ended = true;
    }
  }
  close(fds[0]);
  if (whole) {
    FName = ":" + number.substr(0, number.find('\n'));
    return;
  }
  FProblem = ended ? "Xvfb ended before it took a display: " + FileTail(log, 600)
                   : "Xvfb took no display within the limit: " + FileTail(log, 600);
  Stop();
}

TXvfb::~TXvfb() {
  Stop();
}

void TXvfb::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  // The server gets five seconds to end by itself before it is killed. The id is then cleared,
  // which makes a second Stop do nothing.
  if (!WaitFor([&] { return waitpid(FPid, nullptr, WNOHANG) == FPid; }, std::chrono::seconds(5))) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  FPid = -1;
}

TTestSession::TTestSession() {
  if (!FHome.Ready()) {
    FProblem = FHome.Problem();
    return;
  }
  FDisplay = std::make_unique<TXvfb>("1280x1024x24", FHome.Folder() + "/xvfb.log");
  if (FDisplay->Name().empty()) {
    FProblem = FDisplay->Problem();
    return;
  }
  setenv("DISPLAY", FDisplay->Name().c_str(), 1);
  FReady = true;
}

TTestSession::~TTestSession() {
  // The server first: its log is in the home's folder.
  FDisplay.reset();
}
