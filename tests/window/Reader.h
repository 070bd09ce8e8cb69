#pragma once

// A screen reader for the window tests: a private D-Bus session with the AT-SPI bus on it, and
// a real AT-SPI client (reader.py, on Debian's own Python with its pyatspi) that reads one
// program's accessible tree and reports what it hears, one tab-separated line at a time.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

// The desktop's accessibility switch (org.a11y.Status IsEnabled), as a screen reader sets it.
enum TSwitch { swOff, swOn };

// Who a session is for: the test's own programs, or (as a user's desktop session would be) the
// programs given its environment only.
enum TSessionUse {
  suTest,    // while it lives, programs started by the test join it (the process environment
             // points at it)
  suBeside,  // nothing joins it but what is started with its Environment()
};

// A D-Bus session bus and an AT-SPI bus launcher of the test's own, both ended at destruction
// with everything they started, in a folder of its own that is also the session's runtime
// directory, home, configuration and cache. The session's programs find the buses through their
// environment alone: the session bus by its address, the accessibility bus by asking the session
// bus (org.a11y.Bus GetAddress). Nothing of the session is found through the display (the
// launcher runs without one, so it leaves no AT_SPI_BUS property on the root window) or at a
// fixed path; a display that shows another session's accessibility bus is refused, since a
// program on it would take that bus for its own. The accessibility switch starts as given.
class TReaderSession {
 public:
  explicit TReaderSession(TSwitch Switch = swOn, TSessionUse use = suTest);
  ~TReaderSession();
  TReaderSession(const TReaderSession&) = delete;
  TReaderSession& operator=(const TReaderSession&) = delete;

  // True when the session bus, the AT-SPI bus and its registry came up.
  bool Ready() const { return FReady; }
  // Which step did not happen, with the end of that process's log.
  const std::string& Problem() const { return FProblem; }
  // Turns the accessibility switch on or off; true when the bus took it.
  bool SetSwitch(TSwitch Switch);
  // The test's own folder, removed at destruction.
  const std::string& Folder() const { return FFolder; }
  // The variables that put a program in the session ("NAME=value"): the session bus, the
  // runtime directory, home, configuration, cache and data folders.
  const std::vector<std::string>& Environment() const { return FEnvironment; }
  // The accessibility bus's address, for a screen reader to be given (AT_SPI_BUS_ADDRESS). The
  // program under test is not given it: with it, the toolkit would join the bus whatever the
  // switch says.
  const std::string& AccessibilityBus() const { return FAccessibilityBus; }

 private:
  bool Start(TSwitch Switch);

  std::string FFolder;
  std::vector<std::string> FEnvironment;
  std::string FBusAddress;
  std::string FAccessibilityBus;
  pid_t FBusPid = -1;          // the session bus (our child)
  pid_t FLauncherPid = -1;     // at-spi-bus-launcher (our child)
  pid_t FRegistryPid = -1;     // the registry, which the accessibility bus started detached
  std::string FRegistryStart;  // its start time
  std::unique_ptr<TEnvironment> FJoined;  // the process environment while the test joins it
  bool FReady = false;
  std::string FProblem;
};

// How an Orca looks for other screen readers of the user: Orca refuses to start while it finds
// another process named "orca" of the same user (`pgrep -u UID -x orca`), anywhere on the
// machine, even one that has ended and is not yet collected.
enum TOrcaSight {
  osTest,     // the test's own: it sees only Orcas of its own process session (there are none),
              // and no other Orca sees it (its process is named "orca-test")
  osDesktop,  // as a user's desktop runs it, named "orca" and seeing every Orca named so, but
              // only among the processes the test started: a stand-in for a user's Orca that
              // does not depend on the user's own
};

// The real screen reader: Orca with settings and a home of its own, speaking through a
// speech-dispatcher of its own with espeak-ng to a silent sound device, run under `script` (so
// that it leads a process session of its own and its debug log is written line by line). What
// it says is read from the log's "SPEECH OUTPUT" lines. It starts with the session's switch as
// it is and turns it on. It ends at Stop or destruction, collected (Orca by SIGKILL of its own
// process id, as it ends on nothing else when idle).
class TOrca {
 public:
  explicit TOrca(const TReaderSession& session, TOrcaSight sight = osTest);
  ~TOrca();
  TOrca(const TOrca&) = delete;
  TOrca& operator=(const TOrca&) = delete;

  // True once Orca has said it is on.
  bool Ready() const { return FReady; }
  // Which step did not happen, with the end of that process's log.
  const std::string& Problem() const { return FProblem; }
  // True while Orca runs.
  bool Running() const;
  // The utterances from the last one taken up to the first that contains `text` (all of them,
  // in order, that one last); none when it was not said within `limit`.
  std::optional<std::vector<std::string>> SaidUpTo(
      const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Ends Orca and speech-dispatcher and waits until each is collected; "" when they are, else
  // what was left behind (a zombie, a process that would not end). Once only: later calls and
  // the destructor do nothing more.
  std::string Stop();

 private:
  // Reads the utterances the log has gained since the last call.
  void ReadLog();

  std::string FFolder;
  std::string FLog;        // Orca's debug log
  pid_t FSpeechPid = -1;   // speech-dispatcher (our child)
  pid_t FScriptPid = -1;   // script, which runs Orca (our child)
  pid_t FOrcaPid = -1;     // Orca, the child of script
  std::string FOrcaStart;  // its start time, which tells it from a later process of its id
  std::vector<std::string> FSaid;
  std::size_t FTaken = 0;  // utterances SaidUpTo has handed out
  std::string FLogTail;    // a last line not yet complete
  long FLogRead = 0;       // bytes of the log read so far
  bool FReady = false;
  bool FStopped = false;
  std::string FProblem;
};

// One run of the client: `reader.py COMMAND PID ARGS...`, its lines read as they come.
class TReader {
 public:
  TReader(const std::string& command, pid_t program, const std::vector<std::string>& args = {});
  ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // The next line, without its tab-separated fields split; none when the client ended or
  // `limit` passed (a guard against hanging).
  std::optional<std::vector<std::string>> Next(
      std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits for the client to end; its exit status, or none.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  pid_t FPid = -1;
  int FOut = -1;  // the client's standard output
  int FIn = -1;   // its standard input: closing it ends a watching client
  std::string FBuffer;
  bool FEnded = false;
};
