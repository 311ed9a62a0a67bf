/*
 * Wraps another SqlBridge so tests can see every call and make chosen calls fail. Execute, Select
 * and Destroy each record their call through TakeFault while holding mu_, then release the lock
 * before calling inner_ or returning the fault. TakeFault checks faults set for a call number
 * before faults matched by SQL text. Log turns the recorded calls into text through DescribeCall,
 * which builds each line with DescribeStatement and DescribeValue.
 */
#include "engine/storage/testing_sql_bridge.h"

#include <cassert>
#include <cstdio>
#include <utility>
#include <variant>

#include "engine/core/json.h"

namespace orvane {

namespace {

// Alternatives are tested in order, and whatever is not NULL, an integer, a double or a string is
// read as SqlBlob.
std::string DescribeValue(const SqlValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return "NULL";
  if (const int64_t* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&value)) {
    std::string out;
    // Doubles are written with the number formatting from json.h.
    AppendJsNumber(*d, &out);
    return out;
  }
  if (const std::string* s = std::get_if<std::string>(&value)) {
    std::string out = "'";
    for (char c : *s) {
      if (c == '\'') out += '\'';
      out += c;
    }
    return out + "'";
  }
  const std::string& bytes = std::get<SqlBlob>(value).bytes;
  std::string out = "x'";
  // Iterating as unsigned char keeps bytes above 0x7f from sign-extending, so byte 0xff prints as
  // "ff"; the 3-char buffer holds two hex digits plus the terminator.
  for (unsigned char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out + "'";
}

std::string DescribeStatement(std::string_view prefix, const SqlStatement& statement) {
  std::string line(prefix);
  line += ' ';
  line += statement.sql;
  if (!statement.params.empty()) {
    line += " [";
    for (size_t i = 0; i < statement.params.size(); ++i) {
      if (i > 0) line += ", ";
      line += DescribeValue(statement.params[i]);
    }
    line += ']';
  }
  return line;
}

}  // namespace

std::vector<std::string> DescribeCall(const RecordedSqlCall& call) {
  std::vector<std::string> lines;
  switch (call.kind) {
    case RecordedSqlCall::Kind::kDestroy:
      lines.push_back("destroy");
      break;
    case RecordedSqlCall::Kind::kSelect:
      for (const SqlStatement& s : call.statements) lines.push_back(DescribeStatement("select", s));
      break;
    case RecordedSqlCall::Kind::kExecute:
      for (size_t i = 0; i < call.statements.size(); ++i) {
        std::string prefix = "execute";
        if (call.statements.size() > 1) {
          // A batch of 3 gives execute#1/3, execute#2/3, execute#3/3, while a single statement
          // stays plain "execute".
          prefix += "#" + std::to_string(i + 1) + "/" + std::to_string(call.statements.size());
        }
        lines.push_back(DescribeStatement(prefix, call.statements[i]));
      }
      break;
  }
  return lines;
}

RecordingSqlBridge::RecordingSqlBridge(std::shared_ptr<SqlBridge> inner)
    : inner_(std::move(inner)) {
  assert(inner_ != nullptr);
}

std::optional<Status> RecordingSqlBridge::TakeFault(const RecordedSqlCall& call, size_t* at) {
  // The call is recorded before any fault is looked up, so failed calls appear in calls_ too.
  calls_.push_back(call);
  // The index is read before the increment, so the first call ever is number 0.
  const size_t index = call_count_++;
  *at = 0;
  if (auto it = call_faults_.find(index); it != call_faults_.end()) {
    Status error = it->second;
    // A call fault fires once and is then removed.
    call_faults_.erase(it);
    return error;
  }
  for (size_t i = 0; i < call.statements.size(); ++i) {
    // Statements are scanned in batch order, and for each one the earliest registered matching
    // fault wins.
    for (TextFault& fault : text_faults_) {
      if (fault.remaining == 0) continue;
      if (call.statements[i].sql.find(fault.fragment) == std::string::npos) continue;
      // kAlways is -1, so it is never decremented and never runs out; times=2 goes 2, 1, 0, after
      // which the fault is skipped.
      if (fault.remaining > 0) --fault.remaining;
      *at = i;
      return fault.error;
    }
  }
  return std::nullopt;
}

Result<std::vector<int64_t>> RecordingSqlBridge::Execute(
    const std::vector<SqlStatement>& statements) {
  std::optional<Status> fault;
  size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fault = TakeFault(RecordedSqlCall{RecordedSqlCall::Kind::kExecute, statements}, &at);
  }
  // mu_ is already released here, so the wrapped bridge runs without holding the lock.
  if (!fault.has_value()) return inner_->Execute(statements);
  // With at=2, statements 0 and 1 go to inner_ as one Execute that is neither recorded nor
  // counted; if that Execute fails, its error is returned instead of the injected one.
  if (at > 0) {
    // The statements before the failing one run, as they would in the real service.
    std::vector<SqlStatement> before(statements.begin(), statements.begin() + at);
    Result<std::vector<int64_t>> ran = inner_->Execute(before);
    if (!ran.ok()) return ran.status();
  }
  return *fault;
}

Result<std::vector<SqlRow>> RecordingSqlBridge::Select(std::string_view sql,
                                                       const std::vector<SqlValue>& params) {
  std::optional<Status> fault;
  size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fault = TakeFault(
        RecordedSqlCall{RecordedSqlCall::Kind::kSelect, {SqlStatement{std::string(sql), params}}},
        &at);
  }
  // A faulted Select never reaches inner_.
  if (fault.has_value()) return *fault;
  return inner_->Select(sql, params);
}

Status RecordingSqlBridge::Destroy() {
  std::optional<Status> fault;
  size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fault = TakeFault(RecordedSqlCall{RecordedSqlCall::Kind::kDestroy, {}}, &at);
  }
  if (fault.has_value()) return *fault;
  return inner_->Destroy();
}

std::vector<RecordedSqlCall> RecordingSqlBridge::calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

std::vector<std::string> RecordingSqlBridge::Log() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> lines;
  // DescribeCall runs under the lock, and its lines are moved into the result.
  for (const RecordedSqlCall& call : calls_) {
    for (std::string& line : DescribeCall(call)) lines.push_back(std::move(line));
  }
  return lines;
}

void RecordingSqlBridge::ClearCalls() {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.clear();
}

size_t RecordingSqlBridge::call_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return call_count_;
}

void RecordingSqlBridge::FailCall(size_t index, Status error) {
  assert(!error.ok());
  std::lock_guard<std::mutex> lock(mu_);
  // Setting a fault for an index that already has one replaces the earlier error.
  call_faults_[index] = std::move(error);
}

void RecordingSqlBridge::FailStatements(std::string fragment, Status error, int times) {
  assert(!error.ok() && (times == kAlways || times > 0));
  std::lock_guard<std::mutex> lock(mu_);
  // Faults are appended, so when two fragments match the same statement, the one registered first
  // is used.
  text_faults_.push_back(TextFault{std::move(fragment), std::move(error), times});
}

void RecordingSqlBridge::ClearFaults() {
  std::lock_guard<std::mutex> lock(mu_);
  // Call counting is untouched, so FailCall indices still count from construction.
  call_faults_.clear();
  text_faults_.clear();
}

}  // namespace orvane
