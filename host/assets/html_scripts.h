// The <script> elements of an HTML page, found the way a browser's tokenizer finds them: tags
// inside comments and raw-text elements (<style>, <textarea>, <title> ...) are not elements,
// a script's text runs to the first "</script" followed by white space, "/" or ">", tag names
// are case-insensitive, and "<scripts" is not a script tag.
//
// Used at build time (the generator writes the CSP hashes of each page's inline scripts) and
// at run time (AddScriptNonces), so both see the same elements.
//
// Thread-safety: pure functions; any thread.
#ifndef ORVANE_HOST_ASSETS_HTML_SCRIPTS_H_
#define ORVANE_HOST_ASSETS_HTML_SCRIPTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct ScriptElement {
  size_t tag_begin = 0;   // offset of "<" of the opening tag
  size_t name_end = 0;    // offset just after "<script" (where an attribute can be inserted)
  size_t text_begin = 0;  // offset just after the opening tag's ">"
  size_t text_end = 0;    // offset of the closing "</script" (or the end of the page)
  bool has_src = false;
  bool has_nonce = false;
};

// Every script element of `html`, in document order.
std::vector<ScriptElement> FindScriptElements(std::string_view html);

// "'sha256-<base64>'" of a script's text as a browser hashes it: after the HTML parser's
// newline normalisation (CR LF and lone CR become LF), as UTF-8 bytes.
std::string CspScriptHash(std::string_view script_text);

// The hashes of every script element without a src attribute, in document order.
std::vector<std::string> InlineScriptHashes(std::string_view html);

}  // namespace orvane

#endif  // ORVANE_HOST_ASSETS_HTML_SCRIPTS_H_
