#include "host/assets/html_scripts.h"

#include <openssl/evp.h>

#include <array>

#include "engine/core/base64.h"

namespace orvane {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
  if (at > s.size() || s.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[at + i]) != prefix[i]) return false;
  }
  return true;
}

// Elements whose text is not markup: a "<script" inside them is plain text.
constexpr std::array<std::string_view, 8> kRawTextElements = {
    "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};

// The offset of the end tag "</name" that closes a raw-text element whose text starts at
// `from`: "</name" followed by white space, "/" or ">". The end of the page when there is none.
size_t FindEndTag(std::string_view html, size_t from, std::string_view name) {
  for (size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
    size_t after = i + 2 + name.size();
    if (StartsWithNoCase(html, i + 2, name) && (after == html.size() || IsSpace(html[after]) ||
                                                html[after] == '/' || html[after] == '>')) {
      return i;
    }
  }
  return html.size();
}

// The end of a comment or other "<!"/"<?" markup declaration starting at `lt`.
size_t SkipDeclaration(std::string_view html, size_t lt) {
  if (html.compare(lt, 4, "<!--") == 0) {
    // "<!-->" and "<!--->" are complete (empty) comments.
    if (html.compare(lt + 4, 1, ">") == 0) return lt + 5;
    if (html.compare(lt + 4, 2, "->") == 0) return lt + 6;
    size_t end = html.find("-->", lt + 4);
    return end == std::string_view::npos ? html.size() : end + 3;
  }
  size_t end = html.find('>', lt + 2);
  return end == std::string_view::npos ? html.size() : end + 1;
}

struct Tag {
  std::string name;  // lower-case
  size_t name_end = 0;
  size_t end = 0;  // just after ">", or the end of the page
  bool has_src = false;
  bool has_nonce = false;
};

// Reads an opening tag at `lt` (html[lt + 1] is a letter): its name and attributes, with
// quoted attribute values that may contain ">".
Tag ReadTag(std::string_view html, size_t lt) {
  Tag tag;
  size_t i = lt + 1;
  while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>') {
    tag.name.push_back(Lower(html[i++]));
  }
  tag.name_end = i;
  while (true) {
    while (i < html.size() && (IsSpace(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) {
      tag.end = html.size();
      return tag;
    }
    if (html[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    // An attribute name; a leading "=" belongs to the name, as in the tokenizer.
    std::string attr(1, Lower(html[i++]));
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=') {
      attr.push_back(Lower(html[i++]));
    }
    if (attr == "src") tag.has_src = true;
    if (attr == "nonce") tag.has_nonce = true;
    size_t j = i;
    while (j < html.size() && IsSpace(html[j])) ++j;
    if (j < html.size() && html[j] == '=') {
      i = j + 1;
      while (i < html.size() && IsSpace(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        size_t close = html.find(html[i], i + 1);
        i = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '>') ++i;
      }
    } else {
      i = j;
    }
  }
}

}  // namespace

// Not modelled: the script-data escape states ("<!--<script>" inside a script's text), which
// no page of ours uses. Such a page would get a hash the browser does not compute, and the
// browser would refuse the script: a visible failure, not a silent one.
std::vector<ScriptElement> FindScriptElements(std::string_view html) {
  std::vector<ScriptElement> scripts;
  size_t pos = 0;
  while (pos < html.size()) {
    size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
    char next = html[lt + 1];
    if (next == '!' || next == '?') {
      pos = SkipDeclaration(html, lt);
    } else if (next == '/') {
      // An end tag; its contents cannot start an element.
      size_t end = html.find('>', lt + 2);
      pos = end == std::string_view::npos ? html.size() : end + 1;
    } else if (IsAlpha(next)) {
      Tag tag = ReadTag(html, lt);
      if (tag.name == "script") {
        ScriptElement s;
        s.tag_begin = lt;
        s.name_end = tag.name_end;
        s.text_begin = tag.end;
        s.text_end = FindEndTag(html, tag.end, "script");
        s.has_src = tag.has_src;
        s.has_nonce = tag.has_nonce;
        scripts.push_back(s);
        pos = s.text_end;
      } else {
        pos = tag.end;
        for (std::string_view raw : kRawTextElements) {
          if (tag.name == raw) pos = FindEndTag(html, tag.end, raw);
        }
      }
    } else {
      pos = lt + 1;
    }
  }
  return scripts;
}

std::string CspScriptHash(std::string_view script_text) {
  std::string text;
  text.reserve(script_text.size());
  for (size_t i = 0; i < script_text.size(); ++i) {
    if (script_text[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < script_text.size() && script_text[i + 1] == '\n') ++i;
    } else {
      text.push_back(script_text[i]);
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
  return "'sha256-" + Base64Encode(std::string_view(reinterpret_cast<const char*>(md), n)) + "'";
}

std::vector<std::string> InlineScriptHashes(std::string_view html) {
  std::vector<std::string> hashes;
  for (const ScriptElement& s : FindScriptElements(html)) {
    if (s.has_src) continue;
    hashes.push_back(CspScriptHash(html.substr(s.text_begin, s.text_end - s.text_begin)));
  }
  return hashes;
}

}  // namespace orvane
