// libFuzzer target over the command bridge's request handling: any request text gets exactly
// one reply, the reply is a JSON object {"id", "ok", ...}, and a handler only ever sees
// arguments that passed the table's checks (types and bounds). Built and run by scripts/fuzz,
// never by the normal build.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/api/command_table.h"
#include "engine/core/json.h"

namespace {

using orvane::ArgSpec;
using orvane::ArgType;
using orvane::Json;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// A small table with every kind of argument check.
const orvane::CommandTable& Table() {
  static const orvane::CommandTable* table = [] {
    auto* t = new orvane::CommandTable();
    ArgSpec point{"at",
                  ArgType::kObject,
                  false,
                  true,
                  "a point",
                  {ArgSpec{"x", ArgType::kNumber}.Range(-1e9, 1e9).Label("The point's x"),
                   ArgSpec{"y", ArgType::kNumber}.Range(-1e9, 1e9).Label("The point's y")}};
    orvane::CommandSpec spec{
        "demo.add",
        "Adds something.",
        {ArgSpec{"name", ArgType::kString, true, false}.MaxLength(10).Label("The name"),
         ArgSpec{"color", ArgType::kString, false, true}
             .Form(orvane::StringForm::kHexColor)
             .Label("The colour"),
         ArgSpec{"style", ArgType::kString, false, true}.OneOf({"a", "b"}).Label("The style"),
         ArgSpec{"count", ArgType::kInteger, false, false}.Range(0, 100).Label("The count"),
         ArgSpec{"ids", ArgType::kArray, false, false}.MaxItems(4).Strings().MaxLength(8),
         ArgSpec{"rows",
                 ArgType::kArray,
                 false,
                 false,
                 "",
                 {ArgSpec{"id", ArgType::kString}, ArgSpec{"w", ArgType::kNumber}.Range(1, 5)}},
         std::move(point),
         {"flag", ArgType::kBool, false},
         {"any", ArgType::kAny, false}}};
    orvane::Status st = t->RegisterSync(spec, [](const Json& args) -> orvane::Result<Json> {
      // Only checked arguments get here.
      Require(args.is_object());
      const Json& name = args["name"];
      Require(name.is_string() && name.AsString().size() <= 40);
      const Json& x = args["at"]["x"];
      Require(x.is_null() || (x.is_finite_number() && std::abs(x.AsDouble()) <= 1e9));
      const Json& count = args["count"];
      Require(count.is_null() ||
              (count.is_integral() && count.AsDouble() >= 0 && count.AsDouble() <= 100));
      Require(args["ids"].size() <= 4);
      for (const Json& id : args["ids"].items()) Require(id.is_string());
      return args;
    });
    Require(st.ok());
    return t;
  }();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  int replies = 0;
  std::string reply_text;
  orvane::HandleRequestText(Table(), request, [&](std::string text) {
    ++replies;
    reply_text = std::move(text);
  });
  Require(replies == 1);
  orvane::Result<Json> reply = orvane::ParseJson(reply_text);
  Require(reply.ok() && reply->is_object() && reply->Has("id") && (*reply)["ok"].is_bool());
  if ((*reply)["ok"].AsBool()) {
    Require(reply->Has("result"));
  } else {
    Require((*reply)["error"].is_string() && !(*reply)["error"].AsString().empty());
  }
  return 0;
}
