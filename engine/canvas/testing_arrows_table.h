// The table of arrow and connection cases (engine/canvas/testdata/arrows_and_connections.json)
// that the engine's tests and the interface's drawing code both read.
#ifndef ORVANE_ENGINE_CANVAS_TESTING_ARROWS_TABLE_H_
#define ORVANE_ENGINE_CANVAS_TESTING_ARROWS_TABLE_H_

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/json.h"

namespace orvane {

// The parsed table, read once; null when the file cannot be read (the tests then fail).
inline const Json& ArrowsAndConnectionsTable() {
  static const Json table = [] {
    std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/arrows_and_connections.json");
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> parsed = ParseJson(text.str());
    return parsed.ok() ? *parsed : Json();
  }();
  return table;
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_TESTING_ARROWS_TABLE_H_
