/*
 * Checks the display-free decisions of the desktop window with table-driven cases, each failure
 * printing the input that broke. Most tests call one pure function per row and compare its result.
 * The opener test is the exception: it builds real files, a folder, an executable and symbolic
 * links in a TestDir, so OpenablePaths::Check is exercised against the file system. Script tests
 * check only the text the window puts into scripts; the menu tests flatten the model into titles
 * and an id-keyed map before asserting.
 */
#include "host/window/desktop_logic.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/test_dir.h"

namespace orvane::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only the scheme decides: "orvane" without a colon and "xorvane:a" must be dropped, the
// upper-case "ORVANE:" kept, and the survivors keep their order in the arguments.
TEST(DesktopUrlTest, DeepLinksAreOrvaneUrlsOnly) {
  std::vector<std::string> args = {
      "--data-dir",         "/tmp/x",      "orvane://auth/callback?code=abc",
      "https://orvane.app", "ORVANE:open", "orvane",
      "xorvane:a"};
  EXPECT_THAT(DeepLinksIn(args), ElementsAre("orvane://auth/callback?code=abc", "ORVANE:open"));
}

TEST(DesktopUrlTest, ExternalUrlsAreWebAndMailOnly) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"mailto:", false},
      {"https://", false},
      {"http:///path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"orvane://auth", false},
      {"ftp://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Status s = CheckExternalUrl(c.url);
    EXPECT_EQ(s.ok(), c.ok) << c.url << " " << s.ToString();
    if (!c.ok) {
      EXPECT_FALSE(s.message().empty()) << c.url;
    }
  }
}

// A relative or empty path is kInvalidArgument, kept apart from an absolute path that does not
// exist, which is kNotFound.
TEST(DesktopUrlTest, OpenPathNeedsAnExistingAbsolutePath) {
  TestDir dir;
  std::string file = dir.path() + "/a.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(CheckOpenPath(file).ok());
  EXPECT_EQ(CheckOpenPath(dir.path() + "/missing.txt").kind(), ErrorKind::kNotFound);
  EXPECT_EQ(CheckOpenPath("a.txt").kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(CheckOpenPath("").kind(), ErrorKind::kInvalidArgument);
}

// The opener hands a path to the system's default application: only what the user chose, and
// never something that would run.
TEST(DesktopUrlTest, OpenPathOpensOnlyChosenFilesAndNoPrograms) {
  // Each name is chosen to hit one rule of Check: not chosen, executable, .desktop in either case,
  // a symbolic link to a chosen file, and a harmless-looking link to a shell.
  TestDir dir;
  namespace fs = std::filesystem;
  auto make = [&](const std::string& name, bool executable = false) {
    std::string path = dir.path() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) std::fclose(f);
    // Adding only the owner's execute bit is enough to make the file count as a program.
    if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  };
  std::string report = make("report.pdf");
  std::string other = make("other.pdf");
  std::string tool = make("tool", /*executable=*/true);
  std::string launcher = make("evil.desktop");
  std::string upper = make("EVIL.DESKTOP");
  std::string folder = dir.path() + "/folder";
  fs::create_directory(folder);
  std::string via_link = dir.path() + "/link-to-report.pdf";
  fs::create_symlink(report, via_link);
  std::string link_to_shell = dir.path() + "/innocent.txt";
  // The link's own name ends in .txt, so only following it to /bin/sh reveals a program.
  fs::create_symlink("/bin/sh", link_to_shell);

  // Programs and launchers are allowed on purpose: being chosen must not be enough for them, while
  // other.pdf is left out to show that an unchosen ordinary file is refused.
  OpenablePaths openable;
  for (const std::string& p : {report, tool, launcher, upper, folder, link_to_shell}) {
    openable.Allow(p);
  }
  // Allow takes a path that does not exist yet, as a save dialog returns.
  openable.Allow(dir.path() + "/saved-later.md");  // a save dialog's answer, not written yet

  struct Case {
    std::string path;
    ErrorKind kind;
    const char* message;
  };
  // kind kOk rows expect success; a nullptr message skips the text comparison and checks only the
  // kind.
  const Case cases[] = {
      {report, ErrorKind::kOk, ""},
      {folder, ErrorKind::kOk, ""},
      {via_link, ErrorKind::kOk, ""},  // resolves to a chosen file
      {other, ErrorKind::kUnavailable, kOpenNotChosenMessage},
      {"/etc/passwd", ErrorKind::kUnavailable, kOpenNotChosenMessage},
      {tool, ErrorKind::kUnavailable, kOpenProgramMessage},
      {launcher, ErrorKind::kUnavailable, kOpenProgramMessage},
      {upper, ErrorKind::kUnavailable, kOpenProgramMessage},
      {link_to_shell, ErrorKind::kUnavailable, kOpenProgramMessage},
      {dir.path() + "/saved-later.md", ErrorKind::kNotFound, nullptr},
      {"report.pdf", ErrorKind::kInvalidArgument, nullptr},
  };
  for (const Case& c : cases) {
    Status s = openable.Check(c.path);
    EXPECT_EQ(s.kind(), c.kind) << c.path << ": " << s.message();
    // Message text is compared only for refusals that name one; kOk rows have nothing to compare.
    if (c.message != nullptr && c.kind != ErrorKind::kOk) {
      EXPECT_EQ(s.message(), c.message) << c.path;
    }
  }
  // Once the file is written the earlier allowance makes it pass, so Allow keeps the path rather
  // than a judgement made at allow time.
  make("saved-later.md");
  EXPECT_TRUE(openable.Check(dir.path() + "/saved-later.md").ok());
}

// Host matching is exact ("app.evil" is refused), ".." in an app URL is refused, and the app's own
// deep-link scheme is not followed inside the view.
TEST(DesktopUrlTest, NavigationStaysInTheAppOrLeavesForTheSystem) {
  struct Case {
    const char* url;
    Navigation expected;
  };
  const Case cases[] = {
      {"orvane-app://app/index.html", Navigation::kAllow},
      {"orvane-app://app/", Navigation::kAllow},
      {"orvane-app://app", Navigation::kAllow},
      {"orvane-app://app/canvas/42#x", Navigation::kAllow},
      {"about:blank", Navigation::kAllow},
      {"blob:orvane-app://app/1234", Navigation::kAllow},
      {"https://example.com/", Navigation::kOpenExternally},
      {"http://example.com/", Navigation::kOpenExternally},
      {"mailto:a@b.c", Navigation::kOpenExternally},
      {"orvane-app://other/index.html", Navigation::kRefuse},
      {"orvane-app://app.evil/index.html", Navigation::kRefuse},
      {"orvane-app://app/../secret", Navigation::kRefuse},
      {"file:///etc/passwd", Navigation::kRefuse},
      {"orvane://auth/callback", Navigation::kRefuse},
      {"javascript:void(0)", Navigation::kRefuse},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyNavigation(c.url), c.expected) << c.url;
}

// Each row parses a URL and, when it is served, maps its decoded path to an embedded file; the
// host compares case-blind, the fragment is dropped, and decoding to "..", a bad escape or a NUL
// byte refuses the URL.
TEST(DesktopSchemeTest, AppUrlsMapToEmbeddedFiles) {
  struct Case {
    const char* url;
    const char* asset;  // nullptr: not served
    const char* query;
  };
  const Case cases[] = {
      {"orvane-app://app/index.html", "/index.html", ""},
      {"orvane-app://app/", "/index.html", ""},
      {"orvane-app://app", "/index.html", ""},
      {"orvane-app://APP/assets/index-3f2a.js?v=1#top", "/assets/index-3f2a.js", "v=1"},
      {"orvane-app://app/canvas/42", "/index.html", ""},
      {"orvane-app://app/missing.png", "/missing.png", ""},
      {"orvane-app://app/a%20b.css", "/a b.css", ""},
      {"orvane-app://app/a+b.css", "/a+b.css", ""},  // '+' is a space only in query values
      {"orvane-app://app/__save?name=report.pdf", "/__save", "name=report.pdf"},
      {"orvane-app://evil/index.html", nullptr, ""},
      {"orvane-app://app/%2e%2e/x.js", nullptr, ""},
      {"orvane-app://app/bad%zz.js", nullptr, ""},
      {"orvane-app://app/nul%00.js", nullptr, ""},
      {"https://app/index.html", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::optional<AppRequest> r = ParseAppUrl(c.url);
    if (c.asset == nullptr) {
      EXPECT_FALSE(r.has_value()) << c.url;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.url;
    // "/__save" skips AssetPathFor because its last segment has no extension and would map to
    // "/index.html".
    EXPECT_EQ(r->path == "/__save" ? r->path : AssetPathFor(r->path), c.asset) << c.url;
    EXPECT_EQ(r->query, c.query) << c.url;
  }
}

// The first matching pair wins ("second" is ignored), '+' becomes a space in keys and values, a
// key without "=" yields an empty value, and a broken escape or a decoded NUL yields nullopt.
TEST(DesktopSchemeTest, QueryValuesAreDecoded) {
  EXPECT_EQ(QueryValue("name=My%20Report.pdf", "name"), "My Report.pdf");
  EXPECT_EQ(QueryValue("x=1&name=a+b%2Fc.txt&name=second", "name"), "a b/c.txt");
  EXPECT_EQ(QueryValue("name=", "name"), "");
  EXPECT_EQ(QueryValue("name", "name"), "");
  EXPECT_EQ(QueryValue("other=1", "name"), std::nullopt);
  EXPECT_EQ(QueryValue("name=%4", "name"), std::nullopt);
  EXPECT_EQ(QueryValue("name=a%2Bb", "name"), "a+b");
  EXPECT_EQ(QueryValue("name=a%00b", "name"), std::nullopt);
  EXPECT_EQ(QueryValue("na+me=x", "na me"), "x");
}

TEST(DesktopSaveTest, SuggestedNamesLoseDirectoriesAndControlCharacters) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // The control-character row passes length 11, which includes the literal's terminating NUL byte,
  // so that NUL must be removed as well.
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"/abs/dir/notes.md", "notes.md"},
      {"C:\\Users\\me\\board.png", "board.png"},
      {"dir/", "download"},
      {"", "download"},
      {"..", "download"},
      {".hidden", "hidden"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {std::string("a\x01\n\tb.txt\x7f", 11), "ab.txt"},
      {"Übersicht – März.pdf", "Übersicht – März.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizeSaveName(c.suggested), c.expected) << c.suggested;

  // Long names are cut on a character boundary and keep their extension.
  std::string long_name;
  // 150 two-byte characters plus ".pdf" make 304 bytes, over the 200-byte limit, so the cut must
  // land between whole characters and still end in ".pdf".
  for (int i = 0; i < 150; ++i) long_name += "é";  // 2 bytes each
  std::string cut = SanitizeSaveName(long_name + ".pdf");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with("é.pdf")) << cut;
}

// ExtensionOf keeps the case as written while the filter name is capitalised; a trailing dot or a
// remainder containing spaces ("v1. final draft") counts as no extension.
TEST(DesktopSaveTest, FilterIsNamedAfterTheExtensionInCapitals) {
  struct Case {
    const char* name;
    const char* extension;
    const char* filter;
  };
  const Case cases[] = {
      {"report.pdf", "pdf", "PDF"},
      {"board.Export.PNG", "PNG", "PNG"},
      {"archive.tar.gz", "gz", "GZ"},
      {"notes.md", "md", "MD"},
      {"README", "", ""},
      {"trailing.", "", ""},
      {"v1. final draft", "", ""},
      {"data.json5", "json5", "JSON5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
    EXPECT_EQ(FilterNameFor(c.name), c.filter) << c.name;
  }
}

// Leading "." and "*." are stripped, and the empty and "a/b" entries are dropped; a filter with no
// extensions is still kept.
TEST(DesktopSaveTest, FiltersOfTheDialogCommands) {
  Result<Json> filters = ParseJson(
      R"([{"name":"Images","extensions":["png",".jpg","*.webp","","a/b"]},{"name":"All","extensions":[]}])");
  ASSERT_TRUE(filters.ok());
  std::vector<FileFilter> read = ReadFilters(*filters);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "Images");
  EXPECT_THAT(read[0].extensions, ElementsAre("png", "jpg", "webp"));
  EXPECT_TRUE(read[1].extensions.empty());
}

TEST(DesktopScriptTest, JsStringLiteralsEscapeWhatBreaksAScript) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and \\ backslash", "\"quote \\\" and \\\\ backslash\""},
      {"line\nbreak\r", "\"line\\nbreak\\r\""},
      {"\xE2\x80\xA8sep\xE2\x80\xA9", "\"\\u2028sep\\u2029\""},
      {"</script><!--", "\"</script><!--\""},
      {"é€😀", "\"é€😀\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text;

  // The event text travels as a string literal, so the page's MessageEvent data is the raw JSON
  // text, not a parsed object.
  EXPECT_EQ(
      EventDispatchScript(R"({"event":"a","data":"x"})"),
      R"(window.dispatchEvent(new MessageEvent("orvane-event",{data:"{\"event\":\"a\",\"data\":\"x\"}"}));)");
}

// The script's behaviour (the bridge, the title band, Undo and Redo) is exercised in the
// window by tests/desktop; here only what the window puts into it.
TEST(DesktopScriptTest, DocumentStartScriptEmbedsTheTokenAsALiteral) {
  // The token goes through the literal escaping, so a quote or newline in it cannot end the
  // statement; an empty media base becomes null.
  EXPECT_THAT(DocumentStartScript("abc123"), HasSubstr("const token = \"abc123\";"));
  EXPECT_THAT(DocumentStartScript("a\"b\n"), HasSubstr("const token = \"a\\\"b\\n\";"));
  EXPECT_THAT(DocumentStartScript("t"), HasSubstr("const mediaBase = null;"));
  EXPECT_THAT(DocumentStartScript("t", "http://127.0.0.1:9/media/s/"),
              HasSubstr("const mediaBase = \"http://127.0.0.1:9/media/s/\";"));
}

// The page's labels override by id ("edit" retitles a menu), while the empty and non-string labels
// fall back to English, an unknown id is ignored, and both feedback settings are checked.
TEST(DesktopMenuTest, LabelsComeFromThePageWithEnglishFallbacks) {
  Result<Json> labels =
      ParseJson(R"({"edit":"Bearbeiten","undo":"Rückgängig","search":"","quit":7,"unknown":"x"})");
  ASSERT_TRUE(labels.ok());
  for (bool feedback : {false, true}) {
    std::vector<MenuModel> menus = BuildMenuModel(*labels, feedback);
    std::vector<std::string> titles;
    // Keyed by id so rows can look entries up directly; a missing id read with operator[] yields a
    // default entry with empty fields.
    std::map<std::string, MenuEntry> entries;
    for (const MenuModel& m : menus) {
      titles.push_back(m.label);
      for (const MenuSection& s : m.sections) {
        for (const MenuEntry& e : s.entries) entries[e.id] = e;
      }
    }
    EXPECT_THAT(titles, ElementsAre("Orvane", "Bearbeiten", "View", "Window", "Help"));
    EXPECT_EQ(entries["undo"].label, "Rückgängig");
    EXPECT_EQ(entries["undo"].accel, "<Control>z");
    EXPECT_EQ(entries["redo"].accel, "<Shift><Control>z");
    EXPECT_EQ(entries["search"].label, "Search Notes and Folders");  // empty label: English
    EXPECT_EQ(entries["search"].accel, "<Control>k");
    EXPECT_EQ(entries["quit"].label, "Quit Orvane");  // not a string: English
    EXPECT_EQ(entries["quit"].accel, "<Control>q");
    EXPECT_EQ(entries["keyboard-shortcuts"].accel, "<Control>slash");
    // count is used for presence because operator[] would insert the missing id.
    EXPECT_EQ(entries.count("send-feedback"), feedback ? 1u : 0u);
    for (const char* id :
         {"about", "check-for-updates", "cut", "copy", "paste", "select-all", "tasks", "comments",
          "fullscreen", "minimize", "close-window", "bring-all-to-front"}) {
      EXPECT_EQ(entries.count(id), 1u) << id;
    }
  }
}

// Items the page handles return true; items the host performs itself, such as quit, clipboard and
// window actions, return false.
TEST(DesktopMenuTest, PageItemsAreTheOnesThePageHandles) {
  for (const char* id : {"check-for-updates", "search", "tasks", "comments", "keyboard-shortcuts",
                         "send-feedback"}) {
    EXPECT_TRUE(IsPageMenuItem(id)) << id;
  }
  for (const char* id : {"about", "quit", "undo", "redo", "copy", "fullscreen", "minimize"}) {
    EXPECT_FALSE(IsPageMenuItem(id)) << id;
  }
}

}  // namespace
}  // namespace orvane::desktop
