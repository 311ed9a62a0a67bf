/*
 * Turns request text into command calls and checks each call's arguments against its declared
 * specs. HandleRequestText parses the JSON and pulls out `id`, `cmd` and `args`, then hands them
 * to Dispatch. Dispatch wraps the reply in a shared OwnedReply, finds the command and runs
 * CheckArgs. CheckArgs walks the ArgSpec tree with CheckFields, which checks the type with Matches
 * and the limits with CheckBounds, and goes down into object fields and array elements. Only then
 * does the handler run. Describe renders the same specs as JSON, and Register refuses empty and
 * duplicate names.
 */
#include "engine/api/command_table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/core/bounds.h"

namespace orvane {

namespace {

// The name used both in Describe output and in type errors; a value outside the enum falls back to
// "any".
std::string_view TypeName(ArgType t) {
  switch (t) {
    case ArgType::kAny:
      return "any";
    case ArgType::kString:
      return "string";
    case ArgType::kNumber:
      return "number";
    case ArgType::kInteger:
      return "integer";
    case ArgType::kBool:
      return "boolean";
    case ArgType::kArray:
      return "array";
    case ArgType::kObject:
      return "object";
  }
  return "any";
}

// "a string", "an array" ... for messages.
std::string WithArticle(std::string_view noun) {
  // Only lowercase vowels count, so "integer" gives "an integer" and "boolean" gives "a boolean";
  // an empty noun gets "a ".
  bool vowel = !noun.empty() && std::string_view("aeiou").find(noun[0]) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(noun);
}

// kInt and kDouble both read as "number", matching how Matches and Describe treat numbers.
std::string_view ValueTypeName(const Json& v) {
  switch (v.type()) {
    case Json::Type::kNull:
      return "null";
    case Json::Type::kBool:
      return "boolean";
    case Json::Type::kInt:
    case Json::Type::kDouble:
      return "number";
    case Json::Type::kString:
      return "string";
    case Json::Type::kArray:
      return "array";
    case Json::Type::kObject:
      return "object";
  }
  return "value";
}

// The value as a type error names it: "a number", "an object"; numbers too large for a double
// read as Infinity (JSON.parse's value for 1e999) and are named so.
std::string DescribeValue(const Json& v) {
  // NaN is neither below nor above zero, so it falls through both comparisons to "NaN".
  if (v.is_number() && !v.is_finite_number()) {
    return v.AsDouble() < 0 ? "-Infinity" : v.AsDouble() > 0 ? "Infinity" : "NaN";
  }
  return WithArticle(ValueTypeName(v));
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// kHexColor needs exactly seven characters: "#F7c948" passes because either case is allowed, while
// "#f7c94" fails on its size.
bool HasForm(StringForm form, std::string_view s) {
  switch (form) {
    case StringForm::kAny:
      return true;
    case StringForm::kHexColor:
      return s.size() == 7 && s[0] == '#' &&
             std::all_of(s.begin() + 1, s.end(), [](char c) { return IsHexDigit(c); });
  }
  return false;
}

// "a, b or c".
std::string ListOfWords(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // Each word after the first gets a separator: " or " before the last word and ", " otherwise,
    // so {a, b, c} gives "a, b or c". One word gets no separator, and an empty list gives "".
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// The argument's bounds, once its type matched.
Status CheckBounds(const ArgSpec& spec, const Json& v, const std::string& path,
                   std::string_view command) {
  // A spec's label replaces the generated "Argument `x` of command `y`" in every bounds message.
  const std::string subject =
      !spec.label.empty() ? spec.label
                          : "Argument `" + path + "` of command `" + std::string(command) + "`";
  if (v.is_number()) {
    // A missing bound becomes ±HUGE_VAL, so only the side that was set can fail.
    return CheckRange(subject, v.AsDouble(), spec.min.value_or(-HUGE_VAL),
                      spec.max.value_or(HUGE_VAL));
  }
  if (v.is_string()) {
    const std::string_view s = v.AsString();
    // Length counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two against max_length.
    if (spec.max_length && Utf16Units(s) > *spec.max_length) {
      return TooLongError(subject, *spec.max_length);
    }
    if (!spec.one_of.empty() &&
        std::find(spec.one_of.begin(), spec.one_of.end(), s) == spec.one_of.end()) {
      return InvalidArgument(subject + " must be one of " + ListOfWords(spec.one_of) + ".");
    }
    // kAny always passes here, so only hex-colour specs can reach this message, which is written
    // for that form alone.
    if (!HasForm(spec.form, s)) {
      return InvalidArgument(subject + " must be written as # and six hex digits, like #f7c948.");
    }
    return Status::Ok();
  }
  if (v.is_array()) {
    // The item count is checked before any element. Element types and lengths are checked here
    // only when the spec asks for strings; object elements are checked later, through fields in
    // CheckFields.
    if (spec.max_items && v.size() > *spec.max_items) return TooManyError(subject, *spec.max_items);
    if (!spec.strings) return Status::Ok();
    for (const Json& el : v.items()) {
      if (!el.is_string()) {
        return InvalidArgument("Invalid argument `" + path + "` of command `" +
                               std::string(command) + "`: expected an array of strings");
      }
      if (spec.max_length && Utf16Units(el.AsString()) > *spec.max_length) {
        return TooLongError("An entry of `" + path + "`", *spec.max_length);
      }
    }
  }
  return Status::Ok();
}

bool Matches(ArgType t, const Json& v) {
  switch (t) {
    case ArgType::kAny:
      return true;
    case ArgType::kString:
      return v.is_string();
    case ArgType::kNumber:
      return v.is_finite_number();
    case ArgType::kInteger:
      return v.is_integral();
    case ArgType::kBool:
      return v.is_bool();
    case ArgType::kArray:
      return v.is_array();
    case ArgType::kObject:
      return v.is_object();
  }
  return false;
}

Status CheckFields(const std::vector<ArgSpec>& specs, const Json& obj, const std::string& prefix,
                   std::string_view command) {
  for (const ArgSpec& spec : specs) {
    std::string path = prefix + spec.name;
    const Json* v = obj.Find(spec.name);
    // An absent value is skipped unless it is required. A null on a nullable spec is skipped even
    // when required, so null satisfies a required nullable argument. A null on a non-nullable spec
    // goes on to Matches and fails there, except for kAny.
    if (!v || (v->is_null() && spec.nullable)) {
      if (spec.required && !(v && spec.nullable)) {
        return InvalidArgument("Missing argument `" + path + "` of command `" +
                               std::string(command) + "`");
      }
      continue;
    }
    // kNumber also refuses infinities and NaN, so the message says "a finite number".
    if (!Matches(spec.type, *v)) {
      return InvalidArgument(
          "Invalid argument `" + path + "` of command `" + std::string(command) + "`: expected " +
          WithArticle(spec.type == ArgType::kNumber ? "finite number" : TypeName(spec.type)) +
          ", got " + DescribeValue(*v));
    }
    ORVANE_RETURN_IF_ERROR(CheckBounds(spec, *v, path, command));
    // Checks run in order (type, bounds, then nested fields), and the first failure returns, so
    // each call reports one error.
    if (spec.fields.empty()) continue;
    if (spec.type == ArgType::kObject) {
      ORVANE_RETURN_IF_ERROR(CheckFields(spec.fields, *v, path + ".", command));
    } else if (spec.type == ArgType::kArray) {
      // Every element of an array with fields must be an object; paths read like "items[2].x" in
      // messages.
      size_t i = 0;
      for (const Json& el : v->items()) {
        std::string el_path = path + "[" + std::to_string(i++) + "]";
        if (!el.is_object()) {
          return InvalidArgument("Invalid argument `" + el_path + "` of command `" +
                                 std::string(command) + "`: expected an object, got " +
                                 WithArticle(ValueTypeName(el)));
        }
        ORVANE_RETURN_IF_ERROR(CheckFields(spec.fields, el, el_path + ".", command));
      }
    }
  }
  return Status::Ok();
}

// Writes only the attributes a spec sets, and nests `fields` recursively, so the output mirrors
// what CheckFields enforces.
Json DescribeArgs(const std::vector<ArgSpec>& specs) {
  Json out = Json::Array();
  for (const ArgSpec& a : specs) {
    Json d = Json::Object(
        {{"name", a.name}, {"type", std::string(TypeName(a.type))}, {"required", a.required}});
    if (a.nullable) d.Set("nullable", true);
    if (!a.help.empty()) d.Set("help", a.help);
    if (!a.fields.empty()) d.Set("fields", DescribeArgs(a.fields));
    if (a.min) d.Set("min", *a.min);
    if (a.max) d.Set("max", *a.max);
    if (a.max_length) d.Set("maxLength", *a.max_length);
    if (!a.one_of.empty()) {
      Json words = Json::Array();
      for (const std::string& w : a.one_of) words.PushBack(w);
      d.Set("oneOf", std::move(words));
    }
    if (a.form == StringForm::kHexColor) d.Set("form", "hexColor");
    if (a.max_items) d.Set("maxItems", *a.max_items);
    if (a.strings) d.Set("items", "string");
    out.PushBack(std::move(d));
  }
  return out;
}

}  // namespace

// Rejects an empty name and a name that is already registered; the first registration of a name
// stays.
Status CommandTable::Register(CommandSpec spec, Handler handler) {
  if (spec.name.empty()) return InvalidArgument("A command needs a name");
  if (commands_.count(spec.name)) {
    return InvalidArgument("Command `" + spec.name + "` is already registered");
  }
  // The name is copied before the spec is moved into the Entry, so the map key does not depend on
  // the order in which the emplace arguments are evaluated.
  std::string name = spec.name;
  commands_.emplace(std::move(name), Entry{std::move(spec), std::move(handler)});
  return Status::Ok();
}

Status CommandTable::RegisterSync(CommandSpec spec, SyncHandler handler) {
  // Adapts a synchronous handler by answering with its return value at once.
  return Register(std::move(spec),
                  [h = std::move(handler)](const Json& args, Reply reply) { reply(h(args)); });
}

Status CommandTable::CheckArgs(const CommandSpec& spec, const Json& args) const {
  // The top level must be an object; the empty prefix makes paths the bare argument names.
  if (!args.is_object()) {
    return InvalidArgument("Invalid arguments of command `" + spec.name +
                           "`: expected an object, got " + WithArticle(ValueTypeName(args)));
  }
  return CheckFields(spec.args, args, "", spec.name);
}

namespace {

// The reply of one request, shared by every copy of the handler's Reply. The first call
// answers; later calls are ignored. When the last copy goes away unanswered (the session or
// store that held the callback was destroyed, a task was dropped by a stopped loop), the
// request is answered with kDroppedRequestMessage, so no caller waits forever.
class OwnedReply {
 public:
  explicit OwnedReply(Reply send) : send_(std::move(send)) {}
  ~OwnedReply() {
    // exchange returns the old flag, so only the first of Answer or this destructor calls send_.
    if (!answered_.exchange(true)) send_(Status(ErrorKind::kUnavailable, kDroppedRequestMessage));
  }
  OwnedReply(const OwnedReply&) = delete;
  OwnedReply& operator=(const OwnedReply&) = delete;

  void Answer(Result<Json> result) {
    if (!answered_.exchange(true)) send_(std::move(result));
  }

 private:
  Reply send_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void CommandTable::Dispatch(std::string_view name, const Json& args, Reply reply) const {
  // The reply is wrapped before the lookup, so unknown commands, failed checks and handlers all
  // answer through the one OwnedReply that every copy of `reply` shares.
  auto owned = std::make_shared<OwnedReply>(std::move(reply));
  reply = [owned](Result<Json> result) { owned->Answer(std::move(result)); };
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(InvalidArgument("Unknown command `" + std::string(name) + "`"));
    return;
  }
  // Null args are checked and passed on as an empty object, so commands whose arguments are all
  // optional can be called without `args`.
  const Json& effective = args.is_null() ? Json::Object() : args;
  Status st = CheckArgs(it->second.spec, effective);
  if (!st.ok()) {
    reply(st);
    return;
  }
  // The handler owns the reply and may answer later; if every copy is dropped unanswered,
  // OwnedReply sends the unavailable error.
  it->second.handler(effective, std::move(reply));
}

bool CommandTable::Has(std::string_view name) const {
  return commands_.find(name) != commands_.end();
}

Json CommandTable::Describe() const {
  Json out = Json::Array();
  for (const auto& [name, entry] : commands_) {
    out.PushBack(Json::Object(
        {{"name", name}, {"help", entry.spec.help}, {"args", DescribeArgs(entry.spec.args)}}));
  }
  return out;
}

Json MakeReply(const Json& id, const Result<Json>& result) {
  if (result.ok()) return Json::Object({{"id", id}, {"ok", true}, {"result", result.value()}});
  std::string message = result.status().message();
  // An error with no message still gets readable text in the answer.
  if (message.empty()) message = "An unexpected error occurred.";
  return Json::Object({{"id", id}, {"ok", false}, {"error", message}});
}

void HandleRequestText(const CommandTable& table, std::string_view request,
                       std::function<void(std::string reply_text)> send) {
  Result<Json> parsed = ParseJson(request);
  if (!parsed.ok()) {
    // Failures before `id` is read answer with a null id.
    send(
        MakeReply(Json(), InvalidArgument("Invalid request: " + parsed.status().message())).Dump());
    return;
  }
  const Json& req = parsed.value();
  if (!req.is_object()) {
    send(MakeReply(Json(), InvalidArgument("Invalid request: expected a JSON object")).Dump());
    return;
  }
  // The id is echoed back as given, whatever its JSON type, so the caller can match answers to
  // requests.
  Json id = req.Get("id");
  const Json& cmd = req.Get("cmd");
  if (!cmd.is_string()) {
    send(MakeReply(id, InvalidArgument("Invalid request: \"cmd\" must be a string")).Dump());
    return;
  }
  // The reply callback keeps `id` and `send`, so an answer given later is still sent with the
  // right id.
  table.Dispatch(
      cmd.AsString(), req.Get("args"),
      [id, send = std::move(send)](Result<Json> result) { send(MakeReply(id, result).Dump()); });
}

}  // namespace orvane
