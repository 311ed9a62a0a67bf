/*
 * Puts the four SQL commands on a CommandTable and implements the JSON to SqlValue mapping in both
 * directions. Each command is registered with an argument spec built by Arg and DatabaseArg, which
 * the table checks first. Its body is wrapped by OnCommandThread, which posts the body to the
 * `run` executor and then posts the result to `reply`. SqlSelect and SqlExecute give the
 * SqlService callbacks that convert parameters only when the service asks, so in a batch a bad
 * parameter fails only after the earlier statements have run. Results go back as JSON arrays of
 * row objects, row ids, names or a null.
 */
#include "host/db/sql_commands.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base64.h"

namespace orvane {

namespace {

// `fields` describes the members of each element of an array argument, as with the objects in
// sql_execute's "statements".
ArgSpec Arg(std::string name, ArgType type, bool required, std::string help,
            std::vector<ArgSpec> fields = {}) {
  ArgSpec spec;
  spec.name = std::move(name);
  spec.type = type;
  spec.required = required;
  spec.help = std::move(help);
  spec.fields = std::move(fields);
  return spec;
}

ArgSpec DatabaseArg() {
  ArgSpec spec = Arg("database", ArgType::kString, /*required=*/false,
                     "the space's database name; absent or null for the default space");
  // Setting `nullable` lets the table accept an explicit null as well as absence; both select the
  // default database.
  spec.nullable = true;
  return spec;
}

std::optional<std::string> DatabaseOf(const Json& args) {
  const Json& database = args["database"];
  if (!database.is_string()) return std::nullopt;  // absent or null: the default database
  // Any string is passed on unchecked here; the service rejects invalid names with "Invalid
  // database name".
  return std::string(database.AsString());
}

// Converts `params` (an array) into `*out`, replacing its contents.
Status ConvertParams(const Json& params, std::vector<SqlValue>* out) {
  // Clearing first lets SqlExecute reuse one vector for every statement. On failure the
  // half-filled vector is dropped, because the error returns straight out.
  out->clear();
  out->reserve(params.size());
  // A statement in sql_execute may omit "params"; it then binds nothing, matching the "default []"
  // in its help.
  for (const Json& param : params.items()) {
    ORVANE_ASSIGN_OR_RETURN(SqlValue value, SqlValueFromJson(param));
    out->push_back(std::move(value));
  }
  return Status::Ok();
}

Json RowToJson(const SqlRow& row) {
  Json object = Json::Object();
  // Set on an existing name replaces the value, so a repeated column name keeps the last column's
  // value.
  for (const auto& [name, value] : row) object.Set(name, SqlValueToJson(value));
  return object;
}

Result<Json> SqlSelect(SqlService* service, const Json& args) {
  std::vector<SqlValue> params;
  // The service runs the callback. `params` lives in this frame, so the returned span stays valid
  // for the whole SelectFrom call.
  ORVANE_ASSIGN_OR_RETURN(
      std::vector<SqlRow> rows,
      service->SelectFrom(DatabaseOf(args), args["sql"].AsString(),
                          [&]() -> Result<std::span<const SqlValue>> {
                            ORVANE_RETURN_IF_ERROR(ConvertParams(args["params"], &params));
                            return std::span<const SqlValue>(params);
                          }));
  Json result = Json::Array();
  result.Reserve(rows.size());
  for (const SqlRow& row : rows) result.PushBack(RowToJson(row));
  return result;
}

Result<Json> SqlExecute(SqlService* service, const Json& args) {
  const Json& statements = args["statements"];
  std::vector<SqlValue> params;  // the current statement's, reused
  // The service asks for statement i by index. Each view borrows the sql text and the shared
  // `params`, so it is only valid until the next callback refills `params`.
  ORVANE_ASSIGN_OR_RETURN(
      std::vector<int64_t> row_ids,
      service->ExecuteFrom(DatabaseOf(args), statements.size(),
                           [&](size_t i, SqlStatementView* out) {
                             const Json& statement = statements[i];
                             ORVANE_RETURN_IF_ERROR(ConvertParams(statement["params"], &params));
                             *out = SqlStatementView{statement["sql"].AsString(), params};
                             return Status::Ok();
                           }));
  Json result = Json::Array();
  result.Reserve(row_ids.size());
  // Each statement that ran adds one row id: the last inserted row id at that point.
  for (int64_t id : row_ids) result.PushBack(Json(id));
  return result;
}

// Runs `body` on `run` and posts its result to `reply`.
Handler OnCommandThread(Executor* run, Executor* reply, SyncHandler body) {
  // The handler only posts and returns, so the dispatching thread never waits on SQLite.
  return [run, reply, body = std::move(body)](const Json& args, Reply done) {
    // `args` is a handle to shared, immutable nodes: copying it copies no request text.
    run->Post([reply, body, args, done = std::move(done)]() {
      Result<Json> result = body(args);
      // The result is moved into the reply task. Because `run` is serial, replies reach `reply` in
      // the order the bodies finished, which is dispatch order.
      reply->Post([done, result = std::move(result)]() { done(result); });
    });
  };
}

}  // namespace

Result<SqlValue> SqlValueFromJson(const Json& value) {
  switch (value.type()) {
    case Json::Type::kNull:
      return SqlValue(std::monostate());
    case Json::Type::kBool:
      // Booleans have no SQLite type of their own and bind as the integers 1 and 0.
      return SqlValue(int64_t{value.AsBool() ? 1 : 0});
    case Json::Type::kInt:
      return SqlValue(value.AsInt());
    case Json::Type::kDouble:
      return SqlValue(value.AsDouble());
    case Json::Type::kString:
      return SqlValue(std::string(value.AsString()));
    case Json::Type::kObject: {
      const Json* bytes = value.Find("$bytes");
      // Only a string "$bytes" member makes a blob; other members are ignored. An object without
      // one falls through to the shared error.
      if (bytes == nullptr || !bytes->is_string()) break;
      // A decode failure returns the decoder's own status unchanged.
      ORVANE_ASSIGN_OR_RETURN(std::string decoded, Base64Decode(bytes->AsString()));
      return SqlValue(SqlBlob{std::move(decoded)});
    }
    case Json::Type::kArray:
      // Arrays join objects without a usable "$bytes" at the shared error below.
      break;
  }
  return InvalidArgument("Unsupported SQL parameter");
}

Json SqlValueToJson(const SqlValue& value) {
  if (const int64_t* integer = std::get_if<int64_t>(&value)) return Json(*integer);
  if (const double* real = std::get_if<double>(&value)) {
    // JSON has no infinity or NaN, so those become null rather than unwritable numbers.
    return std::isfinite(*real) ? Json(*real) : Json(nullptr);
  }
  if (const std::string* text = std::get_if<std::string>(&value)) return Json(*text);
  if (const SqlBlob* blob = std::get_if<SqlBlob>(&value)) {
    return Json::Object({{"$bytes", Json(Base64Encode(blob->bytes))}});
  }
  // Any other alternative, including the NULL monostate, becomes null.
  return Json(nullptr);
}

Status RegisterSqlCommands(CommandTable* table, SqlService* service, Executor* run,
                           Executor* reply) {
  // Registration stops at the first taken name, leaving any commands registered before it in
  // place.
  ORVANE_RETURN_IF_ERROR(table->Register(
      CommandSpec{.name = "sql_select",
                  .help = "Runs one SQL statement and returns its rows as objects.",
                  .args = {Arg("sql", ArgType::kString, true, "one statement"),
                           Arg("params", ArgType::kArray, true, "positional parameter values"),
                           DatabaseArg()}},
      OnCommandThread(run, reply,
                      [service](const Json& args) { return SqlSelect(service, args); })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      CommandSpec{.name = "sql_execute",
                  .help = "Runs statements in order; returns the last inserted row id after each.",
                  .args = {Arg("statements", ArgType::kArray, true, "statements to run in order",
                               {Arg("sql", ArgType::kString, true, "one statement"),
                                Arg("params", ArgType::kArray, false,
                                    "positional parameter values; default []")}),
                           DatabaseArg()}},
      OnCommandThread(run, reply,
                      [service](const Json& args) { return SqlExecute(service, args); })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      CommandSpec{.name = "sql_destroy",
                  .help = "Closes a database and deletes its files (refused while a space has "
                          "it open).",
                  .args = {DatabaseArg()}},
      OnCommandThread(run, reply, [service](const Json& args) -> Result<Json> {
        ORVANE_RETURN_IF_ERROR(service->Destroy(DatabaseOf(args)));
        // A null reply marks success; failures come back as the Status.
        return Json(nullptr);
      })));

  // On the same thread as the others, so a listing sees the databases that the commands
  // before it created or destroyed.
  return table->Register(
      CommandSpec{.name = "sql_list_databases",
                  .help = "Lists the names of the named databases stored on this device.",
                  .args = {}},
      OnCommandThread(run, reply, [service](const Json&) -> Result<Json> {
        // The names come from the service as given; they are not sorted here.
        ORVANE_ASSIGN_OR_RETURN(std::vector<std::string> names, service->ListDatabases());
        Json result = Json::Array();
        for (const std::string& name : names) result.PushBack(Json(name));
        return result;
      }));
}

}  // namespace orvane
