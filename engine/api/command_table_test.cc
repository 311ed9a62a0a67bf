/*
 * Tests the command table's argument check, its bound messages, the request protocol, the
 * description and the one-reply rule. The fixture registers one synchronous command, `demo.run`,
 * which echoes its arguments and counts how often its body runs. Comparing that count with the
 * accepted calls shows that a refused call never reaches the body. `Call` dispatches directly and
 * captures the answer, while the protocol and bounds tests go through HandleRequestText and
 * compare reply text. The bounds and reply tests build tables of their own, so their commands
 * don't meet the fixture's.
 */
#include "engine/api/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// Each test gets a fresh table with `demo.run` registered; `runs_` counts how often its body ran.
class CommandTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Positional aggregate order is name, type, required, nullable, help, fields. `statements` is
    // an optional array whose elements must be objects with a required string `sql` and an
    // optional array `params`, which produces nested paths such as `statements[1].sql` in
    // messages.
    CommandSpec spec{"demo.run",
                     "Runs the demo",
                     {{"sql", ArgType::kString},
                      {"params", ArgType::kArray, /*required=*/false},
                      {"database", ArgType::kString, false, /*nullable=*/true},
                      {"statements",
                       ArgType::kArray,
                       false,
                       false,
                       "",
                       {{"sql", ArgType::kString}, {"params", ArgType::kArray, false}}}}};
    // ASSERT inside SetUp stops the test before its body when registration fails.
    ASSERT_TRUE(table_
                    .RegisterSync(spec,
                                  [this](const Json& args) -> Result<Json> {
                                    // Counting here is how the tests prove a refused call never
                                    // reached the body.
                                    ++runs_;
                                    // Returning the checked arguments unchanged lets
                                    // RequestProtocol compare the result with what it sent.
                                    return args;
                                  })
                    .ok());
  }

  // `demo.run` is registered sync, so its answer arrives inside Dispatch and `out` is filled
  // before the EXPECT. The argument text must be valid JSON because ParseJson's result is
  // dereferenced.
  Result<Json> Call(const char* name, const char* args_text) {
    Json args = *ParseJson(args_text);
    std::optional<Result<Json>> out;
    table_.Dispatch(name, args, [&](Result<Json> r) { out.emplace(std::move(r)); });
    EXPECT_TRUE(out.has_value());
    return *out;
  }

  CommandTable table_;
  // Compared with the number of accepted calls at the end of a test.
  int runs_ = 0;
};

// The cases cover each failure in turn: unknown command, arguments that aren't an object, a
// missing argument, a wrong type, a nullable argument given the wrong type, and the same failures
// inside array elements.
TEST_F(CommandTableTest, RejectsBadArgumentsBeforeTheBodyRuns) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* error;
  } cases[] = {
      {"nope", "{}", "Unknown command `nope`"},
      {"demo.run", "[]",
       "Invalid arguments of command `demo.run`: expected an object, got an array"},
      {"demo.run", "{}", "Missing argument `sql` of command `demo.run`"},
      {"demo.run", R"({"sql":1})",
       "Invalid argument `sql` of command `demo.run`: expected a string, got a number"},
      {"demo.run", R"({"sql":"x","params":{}})",
       "Invalid argument `params` of command `demo.run`: expected an array, got an object"},
      {"demo.run", R"({"sql":"x","database":5})",
       "Invalid argument `database` of command `demo.run`: expected a string, got a number"},
      {"demo.run", R"({"sql":"x","statements":[{"sql":"a"},{"params":[]}]})",
       "Missing argument `statements[1].sql` of command `demo.run`"},
      {"demo.run", R"({"sql":"x","statements":[7]})",
       "Invalid argument `statements[0]` of command `demo.run`: expected an object, got a number"},
      {"demo.run", R"({"sql":"x","statements":[{"sql":"a","params":"p"}]})",
       "Invalid argument `statements[0].params` of command `demo.run`: expected an array, got a "
       "string"},
  };
  // ASSERT_FALSE stops at the first case that was wrongly accepted and prints its arguments.
  for (const Case& c : cases) {
    Result<Json> r = Call(c.cmd, c.args);
    ASSERT_FALSE(r.ok()) << c.args;
    EXPECT_EQ(r.status().message(), c.error);
  }
  // None of the nine refused calls reached the body.
  EXPECT_EQ(runs_, 0);
}

// `extra` isn't declared, so it is ignored; `database` is nullable, so null passes; the element's
// `params` is optional, so it may be absent.
TEST_F(CommandTableTest, AcceptsValidAndOptionalArguments) {
  EXPECT_TRUE(Call("demo.run", R"({"sql":"x"})").ok());
  EXPECT_TRUE(Call("demo.run", R"({"sql":"x","database":null,"extra":1})").ok());
  EXPECT_TRUE(Call("demo.run", R"({"sql":"x","statements":[{"sql":"a"}]})").ok());
  // Three accepted calls, three runs of the body.
  EXPECT_EQ(runs_, 3);
  // A second registration under `demo.run` fails because the name is taken, even though its spec
  // declares no arguments.
  EXPECT_FALSE(table_.RegisterSync({"demo.run", "", {}}, [](const Json&) { return Json(); }).ok());
}

// The id is echoed as sent, whether number or string, and becomes null when the text can't be
// read. A missing `args` counts as {}, so the second case fails on the required `sql`.
TEST_F(CommandTableTest, RequestProtocol) {
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"id":7,"cmd":"demo.run","args":{"sql":"s"}})",
       R"({"id":7,"ok":true,"result":{"sql":"s"}})"},
      {R"({"id":"a","cmd":"demo.run"})",
       R"({"id":"a","ok":false,"error":"Missing argument `sql` of command `demo.run`"})"},
      {"hello",
       R"({"id":null,"ok":false,"error":"Invalid request: Unexpected character at offset 0"})"},
      {"[1]", R"({"id":null,"ok":false,"error":"Invalid request: expected a JSON object"})"},
      {R"({"id":3})", R"({"id":3,"ok":false,"error":"Invalid request: \"cmd\" must be a string"})"},
  };
  for (const Case& c : cases) {
    std::string reply;
    // `demo.run` answers synchronously, so `reply` is set when HandleRequestText returns.
    HandleRequestText(table_, c.request, [&](std::string r) { reply = std::move(r); });
    EXPECT_EQ(reply, c.reply) << c.request;
  }
}

// Bounds stated in the table refuse a value with one plain sentence naming the argument and
// its limit; the body never runs.
TEST(CommandTableBounds, RefuseValuesOutsideTheirBounds) {
  // A table of its own, so the spec's bounds and Describe order are independent of the fixture.
  CommandTable table;
  int runs = 0;
  // `count` has no Label, so its bound message falls back to "Argument `count` of command
  // `demo.add`". `at` is an object whose member `x` carries its own range.
  CommandSpec spec{
      "demo.add",
      "",
      {ArgSpec{"text", ArgType::kString, false}.MaxLength(5).Label("The text"),
       ArgSpec{"width", ArgType::kNumber, false}.Range(1, 1000000).Label("The width"),
       {"at",
        ArgType::kObject,
        false,
        false,
        "",
        {ArgSpec{"x", ArgType::kNumber}.Range(-1e9, 1e9).Label("The drop point's x")}},
       ArgSpec{"color", ArgType::kString, false}.Form(StringForm::kHexColor).Label("The colour"),
       ArgSpec{"way", ArgType::kString, false}.OneOf({"up", "down", "out"}).Label("The way"),
       ArgSpec{"ids", ArgType::kArray, false}.MaxItems(2).Strings().MaxLength(3).Label(
           "The list of ids"),
       ArgSpec{"count", ArgType::kInteger, false}.Range(0, 10)}};
  ASSERT_TRUE(table
                  .RegisterSync(spec,
                                [&](const Json& args) -> Result<Json> {
                                  ++runs;
                                  return args;
                                })
                  .ok());
  // Wraps the arguments in a request with id 1 and returns the parsed reply object.
  auto call = [&](std::string_view request) {
    std::string reply;
    HandleRequestText(table, request, [&](std::string r) { reply = std::move(r); });
    return *ParseJson(reply);
  };
  struct Case {
    const char* args;
    // Null means the arguments are accepted.
    const char* error;  // null: accepted
  } cases[] = {
      {R"({"text":"abcde","width":1000000,"at":{"x":-1e9},"color":"#A0b1C2","way":"out"})",
       nullptr},
      // Characters as the interface counts them: "é" is one, "😀" two.
      {R"({"text":"ééééé"})", nullptr},
      {R"({"text":"abcdef"})", "The text is too long: at most 5 characters."},
      {R"({"text":"😀😀😀"})", "The text is too long: at most 5 characters."},
      {R"({"width":1e308})", "The width is too large: at most 1,000,000."},
      {R"({"width":0.5})", "The width is too small: at least 1."},
      {R"({"at":{"x":1e300}})", "The drop point's x is too large: at most 1,000,000,000."},
      {R"({"at":{"x":-1000000001}})", "The drop point's x is too small: at least -1,000,000,000."},
      // JSON.parse reads 1e999 as Infinity: no finite number.
      {R"({"at":{"x":1e999}})",
       "Invalid argument `at.x` of command `demo.add`: expected a finite number, got Infinity"},
      {R"({"count":-1e999})",
       "Invalid argument `count` of command `demo.add`: expected an integer, got -Infinity"},
      {R"({"count":11})", "Argument `count` of command `demo.add` is too large: at most 10."},
      {R"j({"color":"red; background:url(x)"})j",
       "The colour must be written as # and six hex digits, like #f7c948."},
      {R"({"color":"#zzzzzz"})",
       "The colour must be written as # and six hex digits, like #f7c948."},
      {R"({"color":"#abc"})", "The colour must be written as # and six hex digits, like #f7c948."},
      {R"({"way":"sideways"})", "The way must be one of up, down or out."},
      {R"({"ids":["a","b","c"]})", "The list of ids has too many entries: at most 2."},
      {R"({"ids":["a",7]})",
       "Invalid argument `ids` of command `demo.add`: expected an array of strings"},
      {R"({"ids":["abcd"]})", "An entry of `ids` is too long: at most 3 characters."},
  };
  // Counts the accepted cases so the run count can be compared at the end.
  int accepted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Json reply = call(std::string(R"({"id":1,"cmd":"demo.add","args":)") + c.args + "}");
    if (c.error == nullptr) {
      EXPECT_TRUE(reply["ok"].AsBool()) << reply.Dump();
      ++accepted;
    } else {
      EXPECT_FALSE(reply["ok"].AsBool());
      EXPECT_EQ(reply["error"].AsString(), c.error);
    }
  }
  // Only the accepted cases ran the body.
  EXPECT_EQ(runs, accepted);

  // The bounds are part of the description the interface reads.
  const Json args = table.Describe()[0]["args"];
  // Only members that are set appear: no help, nullable, min or max for `text`. Label isn't part
  // of the description.
  EXPECT_EQ(args[0].Dump(), R"({"name":"text","type":"string","required":false,"maxLength":5})");
  EXPECT_EQ(args[1]["max"].Dump(), "1000000");
  // Index 3 is `color`, 4 is `way`, 5 is `ids`, following the spec's order.
  EXPECT_EQ(args[3]["form"].AsString(), "hexColor");
  EXPECT_EQ(args[4]["oneOf"].Dump(), R"(["up","down","out"])");
  EXPECT_EQ(args[5]["maxItems"].Dump(), "2");
}

TEST_F(CommandTableTest, DescribeListsArguments) {
  Json d = table_.Describe();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["name"].AsString(), "demo.run");
  // `required` is listed even when true, while `nullable`, false here, is left out.
  EXPECT_EQ(d[0]["args"][0].Dump(), R"({"name":"sql","type":"string","required":true})");
  // Index 3 is `statements`, whose two element fields are listed under `fields`.
  EXPECT_EQ(d[0]["args"][3]["fields"].size(), 2u);
}

// Every request gets exactly one reply: a handler whose callback is dropped (what held it was
// destroyed) still answers, and a second answer is not sent.
TEST(CommandTableReplies, ExactlyOneReplyPerRequest) {
  CommandTable table;
  // Keeps each Reply alive past Dispatch, so these requests stay unanswered until a test step
  // answers or drops them.
  std::vector<Reply> held;
  ASSERT_TRUE(table
                  .Register({"hold", "keeps its reply", {}},
                            [&](const Json&, Reply reply) { held.push_back(std::move(reply)); })
                  .ok());
  ASSERT_TRUE(table
                  .Register({"twice", "answers twice", {}},
                            [](const Json&, Reply reply) {
                              // The second call must be ignored; the recorder must see only 1.
                              reply(Json(1));
                              reply(Json(2));
                            })
                  .ok());

  std::vector<std::string> replies;
  auto record = [&](Result<Json> r) {
    replies.push_back(r.ok() ? r->Dump() : "error: " + r.status().message());
  };
  // Null arguments count as {}, and `twice` declares none.
  table.Dispatch("twice", Json(), record);
  EXPECT_EQ(replies, std::vector<std::string>{"1"});

  replies.clear();
  table.Dispatch("hold", Json(), record);
  // Two held requests: nothing is answered yet.
  table.Dispatch("hold", Json(), record);
  EXPECT_TRUE(replies.empty());
  // Answers only the first request.
  held[0](Json("answered"));
  // Clearing destroys both copies. The answered one sends nothing further, and the unanswered one
  // makes the table answer with the dropped-request message.
  held.clear();  // the second request's callback is dropped unanswered
  // Order is the first answer, then the drop of the second request.
  EXPECT_EQ(replies, (std::vector<std::string>{"\"answered\"",
                                               std::string("error: ") + kDroppedRequestMessage}));
}

}  // namespace
}  // namespace orvane
