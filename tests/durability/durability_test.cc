// Kills a process that edits continuously at random moments and checks, after each kill, that
// the database opens, passes SQLite's integrity check and holds a valid workspace no older than
// the last save the process reported complete before it died.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(ORVANE_EDITOR_CHILD, ORVANE_EDITOR_CHILD, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

std::string QueryOne(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) out = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return out;
}

TEST(Durability, SurvivesKillsAtRandomMoments) {
  TestDir dir;
  std::mt19937 rng(std::random_device{}());
  long long last_saved = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child child = Spawn(dir.path());
    ASSERT_GT(child.pid, 0);
    // Let it run for a random number of completed saves (reading its lines as they come),
    // then kill it at once, possibly in the middle of the next save.
    int saves_to_see = std::uniform_int_distribution<int>(1, 40)(rng);
    char line[64];
    for (int seen = 0; seen < saves_to_see && std::fgets(line, sizeof line, child.out);) {
      long long n = 0;
      if (std::sscanf(line, "saved %lld", &n) == 1) {
        EXPECT_GT(n, last_saved) << "counter went back";
        last_saved = n;
        ++seen;
      }
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the editor stopped on its own: " << status;
    // Whatever it printed before dying completed before the kill too.
    while (std::fgets(line, sizeof line, child.out)) {
      long long n = 0;
      if (std::sscanf(line, "saved %lld", &n) == 1) last_saved = n;
    }
    std::fclose(child.out);

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((dir / "quorvel.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    EXPECT_EQ(QueryOne(db, "PRAGMA integrity_check"), "ok");
    std::string text = QueryOne(db, "SELECT record FROM workspace");
    sqlite3_close(db);
    Result<Json> record = ParseJson(text);
    ASSERT_TRUE(record.ok()) << record.status().message();
    std::optional<Json> doc = FromWorkspaceRecord(*record);
    ASSERT_TRUE(doc && IsValidDocument(*doc));
    std::string name((*doc)["root"]["name"].AsString());
    ASSERT_EQ(name.rfind("edit ", 0), 0u) << name;
    long long stored = std::stoll(name.substr(5));
    EXPECT_GE(stored, last_saved) << "a completed save was lost";
    last_saved = stored;  // the next run continues from what is stored
  }
}

}  // namespace
}  // namespace orvane
