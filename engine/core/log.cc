/*
 * Sends each log message either to the installed sink or, when none is set, to standard error as
 * "orvane <level>: message: detail". One mutex guards both replacing the sink and every call
 * through it, so a sink is never swapped while it runs and calls run one at a time.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace orvane {

namespace {
// Function-local statics are built on first use, so they do not depend on the order in which
// static objects are initialized.
std::mutex& SinkMutex() {
  static std::mutex mu;
  return mu;
}
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kError:
      return "error";
  }
  // Reached only for a value outside the three enumerators.
  return "log";
}
}  // namespace

void Log(LogLevel level, std::string_view message, std::string_view detail) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(level, message, detail);
    return;
  }
  std::string line = std::string("orvane ") + LevelName(level) + ": " + std::string(message);
  if (!detail.empty()) line += ": " + std::string(detail);
  line += "\n";
  std::fputs(line.c_str(), stderr);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  // Returns the previous sink so that a test can restore it.
  return std::exchange(Sink(), std::move(sink));
}

}  // namespace orvane
