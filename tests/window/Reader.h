#pragma once

// A screen reader for the window tests: a private D-Bus session with the AT-SPI bus on it, and
// a real AT-SPI client (reader.py, on Debian's own Python with its pyatspi) that reads one
// program's accessible tree and reports what it hears, one tab-separated line at a time.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The desktop's accessibility switch (org.a11y.Status IsEnabled), as a screen reader sets it.
enum TSwitch { swOff, swOn };

// A D-Bus session bus and an AT-SPI bus launcher of the test's own, both ended at destruction
// with everything they started. While it lives, programs started by the test join the session;
// the accessibility switch starts as given.
class TReaderSession {
 public:
  explicit TReaderSession(TSwitch Switch = swOn);
  ~TReaderSession();
  TReaderSession(const TReaderSession&) = delete;
  TReaderSession& operator=(const TReaderSession&) = delete;

  // True when the session bus and the AT-SPI bus came up.
  bool Ready() const { return FReady; }
  const std::string& Problem() const { return FProblem; }
  // Turns the accessibility switch on or off; true when the bus took it.
  bool SetSwitch(TSwitch Switch);
  // The test's own folder, removed at destruction.
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
  pid_t FBusPid = -1;       // the session bus (it forked away: not our child)
  pid_t FLauncherPid = -1;  // at-spi-bus-launcher (our child)
  bool FReady = false;
  std::string FProblem;
};

// The real screen reader: Orca with settings and a home of its own, speaking through a
// speech-dispatcher of its own with espeak-ng to a silent sound device, run under `script` so
// that its debug log is written line by line. What it says is read from the log's "SPEECH
// OUTPUT" lines. It starts with the session's switch as it is and turns it on; it ends at
// destruction (Orca by SIGKILL of its own process id, as it ends on nothing else when idle).
class TOrca {
 public:
  explicit TOrca(const TReaderSession& session);
  ~TOrca();
  TOrca(const TOrca&) = delete;
  TOrca& operator=(const TOrca&) = delete;

  // True once Orca has said it is on.
  bool Ready() const { return FReady; }
  const std::string& Problem() const { return FProblem; }
  // The utterances from the last one taken up to the first that contains `text` (all of them,
  // in order, that one last); none when it was not said within `limit`.
  std::optional<std::vector<std::string>> SaidUpTo(
      const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  // Reads the utterances the log has gained since the last call.
  void ReadLog();

  std::string FFolder;
  std::string FLog;       // Orca's debug log
  pid_t FSpeechPid = -1;  // speech-dispatcher (our child)
  pid_t FScriptPid = -1;  // script, which runs Orca (our child)
  std::vector<std::string> FSaid;
  std::size_t FTaken = 0;  // utterances SaidUpTo has handed out
  std::string FLogTail;    // a last line not yet complete
  long FLogRead = 0;       // bytes of the log read so far
  bool FReady = false;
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
