// Activity events: what the user did, reported for the account's activity heartbeat.
//
// The engine reports a few fixed events (the names below) with small JSON parameters. Nothing
// depends on anyone listening: with no reporter installed (the null reporter) every report is
// dropped and the program works the same.
//
// Thread-safety: reports are made on the engine loop; a reporter needs no locking for them.
#ifndef ORVANE_ENGINE_STORAGE_ACTIVITY_H_
#define ORVANE_ENGINE_STORAGE_ACTIVITY_H_

#include <string_view>

#include "engine/core/json.h"

namespace orvane {

// A new document was created for a space; params {"canvas_id": the root canvas's id}.
inline constexpr std::string_view kActivityCanvasCreated = "canvas_created";
// A note of the open space was saved; params {}.
inline constexpr std::string_view kActivityCanvasUpdated = "canvas_updated";

class ActivityReporter {
 public:
  virtual ~ActivityReporter() = default;
  // `params` is a JSON object. Must not call back into the reporting object.
  virtual void Report(std::string_view event, const Json& params) = 0;
};

// Drops every report.
class NullActivityReporter final : public ActivityReporter {
 public:
  void Report(std::string_view, const Json&) override {}
  static NullActivityReporter* Get() {
    static NullActivityReporter reporter;
    return &reporter;
  }
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_ACTIVITY_H_
