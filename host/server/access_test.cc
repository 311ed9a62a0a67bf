/*
 * Table-driven Google Test cases for the access rules: each table pairs an input with its expected
 * verdict. Each loop streams the input or case name into the failure message, so a failing row is
 * identified. Near-miss inputs sit beside the accepted ones to pin down exact matching.
 */
#include "host/server/access.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvane::serve_detail {
namespace {

// Only the two names with port 8123 are accepted. Each refused row differs by one detail: no port,
// another port, a longer port, another name, a suffix, nothing, or a scheme.
TEST(ServerAccessTest, HostMustNameThisServerExactly) {
  const ServerNames names = NamesForPort(8123);
  struct Case {
    std::string_view host;
    bool ok;
  };
  const Case cases[] = {
      {"127.0.0.1:8123", true},
      {"localhost:8123", true},
      {"127.0.0.1", false},              // no port: another server's default
      {"localhost:8124", false},         // another port
      {"127.0.0.1:81230", false},        // a port that begins with this one
      {"evil.example:8123", false},      // DNS rebinding: another name for 127.0.0.1
      {"localhost:8123.evil", false},    // a prefix is not the name
      {"", false},                       // no Host header
      {"http://localhost:8123", false},  // an origin is not a host
  };
  for (const Case& c : cases) EXPECT_EQ(HostOk(c.host, names), c.ok) << c.host;
}

// The last row shows that an Origin sent empty counts as present, so the token does not rescue it.
TEST(ServerAccessTest, OriginMustBeThisServerOrAbsentWithTheBearerToken) {
  const ServerNames names = NamesForPort(8123);
  struct Case {
    std::optional<std::string_view> origin;
    bool bearer;
    bool ok;
  };
  const Case cases[] = {
      {std::nullopt, true, true},  // a script with the token
      {std::nullopt, false, false},
      {"http://localhost:8123", false, true},
      {"http://127.0.0.1:8123", false, true},
      {"http://evil.example", true, false},  // a page's origin is refused even with the token
      {"null", true, false},
      {"https://localhost:8123", false, false},
      {"http://localhost:8124", false, false},
      {"", true, false},  // sent but empty is not absent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginOk(c.origin, c.bearer, names), c.ok)
        << c.origin.value_or("(none)") << " bearer=" << c.bearer;
  }
}

TEST(ServerAccessTest, ReadsTheSecretInEachOfItsForms) {
  // The secret is fresh on each run, so every expected token is built by concatenation rather than
  // written out.
  const std::string secret = NewSecret();
  const ServerNames names = NamesForPort(8123);
  struct Case {
    const char* name;
    std::string target;
    std::string authorization;
    std::vector<std::string> cookies;
    bool bearer;
    bool cookie;
    std::optional<std::string> query_secret;
    std::string other_params;
  };
  // Traced: "/page?x=1&secret=abc&&y=2" has the query "x=1&secret=abc&&y=2", which splits into
  // x=1, secret=abc, an empty parameter and y=2. The empty one is dropped and the others rejoin as
  // "x=1&y=2".
  const Case cases[] = {
      {"nothing", "/", "", {}, false, false, std::nullopt, ""},
      {"bearer", "/", "Bearer " + secret, {}, true, false, std::nullopt, ""},
      {"bearer with spaces", "/", "Bearer  " + secret + " \t", {}, true, false, std::nullopt, ""},
      {"wrong bearer", "/", "Bearer " + secret + "x", {}, false, false, std::nullopt, ""},
      {"secret without the scheme", "/", secret, {}, false, false, std::nullopt, ""},
      {"cookie among others",
       "/",
       "",
       {"a=1; orvane_secret=" + secret + "; b=2"},
       false,
       true,
       std::nullopt,
       ""},
      {"cookie in a later header",
       "/",
       "",
       {"a=1", "orvane_secret=" + secret},
       false,
       true,
       std::nullopt,
       ""},
      {"wrong cookie", "/", "", {"orvane_secret=nope"}, false, false, std::nullopt, ""},
      {"cookie of another name",
       "/",
       "",
       {"xorvane_secret=" + secret},
       false,
       false,
       std::nullopt,
       ""},
      {"query secret kept for the caller, other parameters in order",
       "/page?x=1&secret=abc&&y=2",
       "",
       {},
       false,
       false,
       "abc",
       "x=1&y=2"},
      {"query secret percent-decoded", "/?secret=a%2Db", "", {}, false, false, "a-b", ""},
      {"plus in the query secret stays a plus", "/?secret=a+b", "", {}, false, false, "a+b", ""},
      {"malformed query secret is present but empty", "/?secret=%zz", "", {}, false, false, "", ""},
      {"empty query", "/a?", "", {}, false, false, std::nullopt, ""},
      {"secret in the path is not a parameter",
       "/secret=abc",
       "",
       {},
       false,
       false,
       std::nullopt,
       ""},
  };
  // The RequestHead views point into the strings of `cases`, which outlive each ReadAccess call in
  // the loop.
  for (const Case& c : cases) {
    RequestHead head;
    head.target = c.target;
    // Every case uses a valid Host, so host_ok must be true throughout; the foreign Host is
    // checked once after the loop.
    head.host = "localhost:8123";
    head.authorization = c.authorization;
    for (const std::string& v : c.cookies) head.cookies.push_back(v);
    const Access a = ReadAccess(head, secret, names);
    EXPECT_TRUE(a.host_ok) << c.name;
    EXPECT_EQ(a.bearer, c.bearer) << c.name;
    EXPECT_EQ(a.cookie, c.cookie) << c.name;
    EXPECT_EQ(a.query_secret, c.query_secret) << c.name;
    EXPECT_EQ(a.other_params, c.other_params) << c.name;
  }

  // Only the target and Host are set; host_ok must come out false for another name.
  RequestHead foreign;
  foreign.target = "/";
  foreign.host = "evil.example:8123";
  EXPECT_FALSE(ReadAccess(foreign, secret, names).host_ok);
}

TEST(ServerAccessTest, SecretsAreLongUrlSafeAndFresh) {
  const std::string a = NewSecret(), b = NewSecret();
  EXPECT_EQ(a.size(), 43u);
  // Two 32-byte random draws that match are vanishingly unlikely, so this inequality checks
  // freshness.
  EXPECT_NE(a, b);
  for (char c : a) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_')
        << a;
  }
  EXPECT_TRUE(SecretEquals(a, a));
  EXPECT_FALSE(SecretEquals(a, b));
  // A 42-character prefix fails on the length test before any bytes are compared.
  EXPECT_FALSE(SecretEquals(a, a.substr(0, 42)));
  EXPECT_FALSE(SecretEquals(a, ""));
}

}  // namespace
}  // namespace orvane::serve_detail
