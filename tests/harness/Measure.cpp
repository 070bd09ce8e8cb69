/*
 * Reads figures about a running process from Linux's /proc, and the text of whole files or their
 * ends. Two functions walk the process's task folder and add up over its threads; a third takes
 * one number from the process's status. Nothing is kept between calls, so each one shows the
 * moment it is made.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Harness.h"

namespace fs = std::filesystem;

double ProcessorSeconds(pid_t pid) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long ns = 0;
    // The first number in schedstat is the time spent on a processor, in nanoseconds: 2500000000
    // adds 2.5. A thread that ended meanwhile fails the read and adds nothing.
    if (stat >> ns) seconds += static_cast<double>(ns) / 1e9;
  }
  return seconds;
}

long WakeUps(pid_t pid) {
  long count = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        count += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  return count;
}

// The field must include its colon: strtol skips the blanks after it and stops at the unit, but
// would stop at a colon and give 0.
std::optional<long> StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return std::nullopt;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FileTail(const std::string& Path, std::size_t Bytes) {
  std::string text = ReadWholeFile(Path);
  // With 700 bytes and a limit of 600, the result is "..." and the last 600 bytes, 603 in all.
  return text.size() > Bytes ? "..." + text.substr(text.size() - Bytes) : text;
}
