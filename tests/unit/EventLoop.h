#pragma once

// Running the toolkit's events in a test until something has happened (a file watch has fired).

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

// Runs the events until Done gives true or Limit has passed; what Done gives then.
inline bool RunEventsUntil(const std::function<bool()>& Done,
                           std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + Limit;
  while (!Done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Done();
}
