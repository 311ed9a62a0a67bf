// Background work (saves, cleanups, versions) reports failures as one fixed English sentence,
// never to the user directly. The sink defaults to standard error; tests install their own.
//
// Thread-safety: Log may be called from any thread; SetLogSink is for start-up and tests.
#ifndef ORVANE_ENGINE_CORE_LOG_H_
#define ORVANE_ENGINE_CORE_LOG_H_

#include <functional>
#include <string_view>

namespace orvane {

enum class LogLevel { kInfo, kWarning, kError };

// `message` is the fixed sentence ("Saving the workspace failed"); `detail` the error's text.
void Log(LogLevel level, std::string_view message, std::string_view detail = {});

using LogSink = std::function<void(LogLevel, std::string_view message, std::string_view detail)>;
// Replaces the sink; an empty function restores the standard-error sink. Returns the old one.
LogSink SetLogSink(LogSink sink);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_LOG_H_
