// The command table: every command the interface, `orvane rpc` and later the window and the
// server can call, with the shape of its arguments.
//
// A command is registered once with its argument specification. Dispatch checks the arguments
// against it before the command body runs: an unknown command, arguments that are not an
// object, a missing required argument or one of the wrong type fail with one message naming
// the argument and the command, and the body never runs. Arguments the command does not declare
// are ignored.
//
// An argument may also carry bounds (a number range, a longest text, a largest list, a set of
// allowed words, a colour form). A value outside them fails with one plain sentence for the
// user that names the argument by its label and states the limit: "The text is too long: at
// most 200,000 characters." Every command states its bounds in its table entry, so the checks
// live here once instead of in each command body.
//
// Thread-safety: register everything before the first Dispatch; after that the table is
// read-only and Dispatch may be called from any thread. A handler runs on the thread that
// calls Dispatch and must call its Reply exactly once, on any thread, now or later.
#ifndef ORVANE_ENGINE_API_COMMAND_TABLE_H_
#define ORVANE_ENGINE_API_COMMAND_TABLE_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane {

enum class ArgType {
  kAny,  // any JSON value
  kString,
  kNumber,   // any finite number (JSON text such as 1e999 reads as Infinity and is refused)
  kInteger,  // a number with an integral value
  kBool,
  kArray,
  kObject,
};

// The written form a string argument must have.
enum class StringForm {
  kAny,
  kHexColor,  // "#rrggbb": "#" and six hex digits, either case
};

struct ArgSpec {
  std::string name;
  ArgType type = ArgType::kAny;
  bool required = true;
  // null is accepted and means "absent" (an optional argument passed as null).
  bool nullable = false;
  std::string help;
  // For kArray: every element must be an object whose members satisfy these specs.
  // For kObject: the object's members must satisfy these specs.
  std::vector<ArgSpec> fields;

  // --- Bounds, checked once the type matches ---
  // kNumber, kInteger: the value lies in [min, max].
  std::optional<double> min;
  std::optional<double> max;
  // kString: at most this many characters (UTF-16 code units, as the interface counts them).
  std::optional<size_t> max_length;
  // kString: the text is one of these words.
  std::vector<std::string> one_of;
  // kString: the text has this form.
  StringForm form = StringForm::kAny;
  // kArray: at most this many elements; `strings`: every element is a string (then
  // max_length, when set, bounds each of them).
  std::optional<size_t> max_items;
  bool strings = false;
  // How messages name the argument to the user, as the subject of a sentence ("The text",
  // "The drop point's x"). Empty: "Argument `path` of command `name`".
  std::string label;

  // Builders for the bounds: `ArgSpec{"width", ArgType::kNumber}.Range(1, 1e6).Label(...)`.
  ArgSpec Range(double lo, double hi) && {
    min = lo;
    max = hi;
    return std::move(*this);
  }
  ArgSpec MaxLength(size_t n) && {
    max_length = n;
    return std::move(*this);
  }
  ArgSpec OneOf(std::vector<std::string> words) && {
    one_of = std::move(words);
    return std::move(*this);
  }
  ArgSpec Form(StringForm f) && {
    form = f;
    return std::move(*this);
  }
  ArgSpec MaxItems(size_t n) && {
    max_items = n;
    return std::move(*this);
  }
  ArgSpec Strings() && {
    strings = true;
    return std::move(*this);
  }
  ArgSpec Label(std::string text) && {
    label = std::move(text);
    return std::move(*this);
  }
};

struct CommandSpec {
  std::string name;
  std::string help;
  std::vector<ArgSpec> args;
};

using Reply = std::function<void(Result<Json>)>;

// The answer to a request whose command was dropped before it could answer.
inline constexpr char kDroppedRequestMessage[] =
    "Orvane stopped this request before it finished (the space was closed or reopened). Try "
    "again.";
// `args` has passed the argument check; it is always an object.
using Handler = std::function<void(const Json& args, Reply reply)>;
using SyncHandler = std::function<Result<Json>(const Json& args)>;

class CommandTable {
 public:
  // Fails with kInvalidArgument when the name is taken.
  Status Register(CommandSpec spec, Handler handler);
  // A command that answers before returning.
  Status RegisterSync(CommandSpec spec, SyncHandler handler);

  // Checks `args` (null counts as {}) and runs the command. Calls `reply` exactly once: with
  // the command's answer, or with kUnavailable kDroppedRequestMessage when every copy of the
  // handler's Reply was destroyed unanswered (what held it went away, e.g. the session closed
  // by a restore). A handler's second call is ignored. `reply` runs on the thread that
  // answers or drops, and must not block.
  void Dispatch(std::string_view name, const Json& args, Reply reply) const;

  // The argument check alone: OK or the message Dispatch would fail with.
  Status CheckArgs(const CommandSpec& spec, const Json& args) const;

  bool Has(std::string_view name) const;
  // [{"name", "help", "args": [{"name", "type", "required", "nullable"?, "help"?, "fields"?,
  // "min"?, "max"?, "maxLength"?, "oneOf"?, "form"? ("hexColor"), "maxItems"?,
  // "items"? ("string")}]}] sorted by name.
  Json Describe() const;

 private:
  struct Entry {
    CommandSpec spec;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// The request/reply protocol shared by every transport: one request {"id", "cmd", "args"},
// one reply {"id", "ok": true, "result"} or {"id", "ok": false, "error"}. The reply echoes the
// request's id (null when the request had none or could not be read). A request that is not
// JSON, not an object, or has no string "cmd" gets an error reply; nothing runs.
//
// Calls `send` exactly once with the reply's JSON text (no trailing newline), possibly later
// and on another thread when the command answers asynchronously.
void HandleRequestText(const CommandTable& table, std::string_view request,
                       std::function<void(std::string reply_text)> send);

// Builds a reply object.
Json MakeReply(const Json& id, const Result<Json>& result);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_COMMAND_TABLE_H_
