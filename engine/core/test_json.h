// Test helper: JSON text to a value, failing the current test when it does not parse.
#ifndef ORVANE_ENGINE_CORE_TEST_JSON_H_
#define ORVANE_ENGINE_CORE_TEST_JSON_H_

#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/json.h"

namespace orvane {

inline Json J(std::string_view text) {
  Result<Json> parsed = ParseJson(text);
  EXPECT_TRUE(parsed.ok()) << parsed.status().ToString() << " in " << text;
  return parsed.ok() ? *parsed : Json();
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_TEST_JSON_H_
