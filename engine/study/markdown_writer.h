// Writing a note's blocks as Markdown: the lossy copy stored with every note, used for the
// preview, exports, task lines and search of notes.
//
// Blocks are the block editor's document as plain Json (see engine/storage/note_content.h).
// Anything of an unexpected shape (a block that is not an object, content of the wrong kind,
// a property of the wrong type) is skipped or read as its default, never an error: stored
// notes may come from older or newer programs. A block of an unknown kind with inline content
// is written as a paragraph, so its text is not lost.
//
// Layout:
//  - Blocks are written in order and a block's children follow it. The children of a block
//    other than a list item follow at the block's own level, as the blocks after it that they
//    read back as: a list among them and a list right after the block are one list. Every
//    top-level block ends with a blank line; the whole text is trimmed (as String#trim does)
//    and ends with one "\n".
//  - paragraph: its text (line breaks at its start or end dropped). An empty paragraph still
//    writes its (empty) line and blank line, leaving an extra blank line.
//  - heading: "#" x level (1 to 6, default 1), a space, the text.
//  - bulletListItem / toggleListItem: "* " text; checkListItem: "* [x] " or "* [ ] " text;
//    numberedListItem: "N. " text, adjacent numbered items counted from the first item's
//    `start` (default 1). Adjacent bullet, check and toggle items form one list, numbered items
//    another. Children of a list item are indented under it by 2 spaces (bullet, check,
//    toggle) or by the width of its number marker; a top-level list ends with a blank line,
//    with no blank lines between its items. A nested list whose first item is numbered other
//    than 1 or is a bullet without text is preceded by a blank line (such an item cannot
//    interrupt the text before it). A non-list block among a list item's children is
//    preceded by a blank line (so it does not run on into the item's text) and, unless it
//    is a paragraph, followed by one; under an item without text the first child follows the
//    marker line directly instead (after a blank line it would leave the item).
//  - quote: every line of its text (line breaks at its start or end dropped) prefixed with
//    "> ".
//  - codeBlock: a fence of backticks one longer than the longest backtick run in the code (at
//    least 3) followed by the language (without backticks and line breaks, trimmed), the code
//    (line breaks at its end dropped), the same fence.
//  - table: a pipe table; every column padded to its longest cell (at least 10, counted in
//    UTF-16 units as JavaScript pads); a separator row of '-' over each column's full width;
//    when the table content does not mark its first row as a header (`headerRows` >= 1) an
//    empty header row is written first. Cells are trimmed.
//  - divider: "***".
//  - image / video: "![name](url)"; with a caption a <figure> holding <img alt src> or
//    <video src data-name controls> and a <figcaption> (the name only when not empty and
//    different from the caption); with `showPreview` false a link [name](url).
//    audio: <audio src controls></audio>, inside a <figure> with a <figcaption> when captioned.
//    file: a link [name](url); with a caption the link, a blank line and the caption as a
//    paragraph. pdf: a paragraph holding the link [name](url), name defaulting to "PDF".
//    A file block with an empty url writes nothing but its blank line.
//    HTML attribute values escape & " < > and caption text & < >; a line break in either is
//    written as "&#10;" so that the HTML stays one block.
//
// Inline content:
//  - bold "**x**", italic "*x*", strikethrough "~~x~~", kept open over adjacent runs that
//    share them, the mark that stays open longest outermost; marks whose runs cross are split
//    so that they nest. White space at the start or end of a styled run is written outside
//    its markers, a styled run that is only white space is written bare, and markers are
//    closed at every line break and around links.
//  - A marker only counts where it can open or close emphasis: not between a letter and
//    punctuation ("ex**it(**1)" reads as literal asterisks), and a '*' closer cannot meet a
//    '*' opener (their runs would merge). Where a style cannot be written it is dropped for
//    that stretch of text (bytes of non-ASCII characters count as letters): the text always
//    reads back unchanged, with at most some emphasis lost.
//  - code: a backtick run one longer than the longest run inside; padded with a space on both
//    sides when the code starts or ends with a backtick, or starts and ends with a space (the
//    reader strips one space of such padding).
//  - underline, text colour, background colour: dropped, the text kept.
//  - line break: a backslash and a line break (the next line carries the block's prefix). In
//    headings and table cells, which cannot hold a line break, it is written as a space of
//    its run (styled and escaped with it); a heading's text is trimmed of spaces and tabs.
//  - link: "[text](url)" with \ ( ) in the url backslash-escaped, an '&' that starts a
//    character reference as "&amp;" and a line break as %0A; a url holding white space or a
//    control character, or starting with '<', is written "<url>" with < > escaped inside; line
//    breaks that end the text are written after the link (where a reader puts them back); the
//    bare url when the text is empty or equals the url; a link without an address is its text.
//  - wikiLink: "[label](#wiki/<encodeURIComponent(targetId)>)", the address escaped as a
//    link's url.
//
// Escaping, so that text reads back as the same text (a backslash before ASCII punctuation
// reads as that character):
//  - always: '*', '`', '[', ']', '|' (the last also keeps cells apart in tables);
//  - '\' when the next character is ASCII punctuation or the run ends (it could meet a marker);
//  - '_' unless both neighbours in the run are ASCII letters or digits (an intraword '_' is not
//    emphasis);
//  - '~' next to another '~' or at either end of a run (only "~~" is strikethrough);
//  - '<' before a letter, '/', '!', '?' or at the end of a run (it could open an HTML tag);
//  - '!' at the end of a run (a link may follow and would read as a picture);
//  - an '&' that starts a character reference ("&amp;", "&#65;", "&x;") is written "&amp;",
//    as readers decode references;
//  - at the start of a line of a paragraph, list item, quote or caption, after any spaces:
//    '#', '>', '-', '+' (headings, quotes, bullets, thematic breaks), the first '=' of a line
//    of only '=' (a setext underline), and the '.' or ')' after 1 to 9 digits followed by
//    white space (numbered items);
//  - a heading's trailing run of '#' (which would read as a closing sequence): the first '#'.
// Not preserved, by the nature of Markdown: leading spaces of a line (dropped on reading), a
// line break in a heading or table cell, emphasis that cannot be written (above), and text
// that a reader turns into a link by itself (a bare "www." address).
//
// Thread-safety: a pure function; safe from any thread.
#ifndef ORVANE_ENGINE_STUDY_MARKDOWN_WRITER_H_
#define ORVANE_ENGINE_STUDY_MARKDOWN_WRITER_H_

#include <string>

#include "engine/core/json.h"

namespace orvane {

// The Markdown text of `blocks` (a list of blocks; anything else gives "\n").
std::string BlocksToMarkdown(const Json& blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STUDY_MARKDOWN_WRITER_H_
