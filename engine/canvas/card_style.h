// The colours and styles of cards: palettes, sticky styles, text sizes and the colour rules
// every renderer shares.
//
// Colours are "#rrggbb" strings; a three-digit "#rgb" is read with each digit doubled. Pure
// functions and constant tables; any thread.
#ifndef ORVANE_ENGINE_CANVAS_CARD_STYLE_H_
#define ORVANE_ENGINE_CANVAS_CARD_STYLE_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

struct NamedColor {
  std::string_view name;
  std::string_view hex;
};

// Card colours (excerpts, highlight marks).
inline constexpr std::array<NamedColor, 5> kCardColors = {{{"yellow", "#f7c948"},
                                                           {"green", "#5ccf8f"},
                                                           {"blue", "#6ea8f7"},
                                                           {"pink", "#f584b1"},
                                                           {"purple", "#b48bf5"}}};
// Sticky colours, in the order they are offered.
inline constexpr std::array<NamedColor, 8> kStickyColors = {{{"yellow", "#f3e6a6"},
                                                             {"pink", "#f1c6d3"},
                                                             {"green", "#b8dcc8"},
                                                             {"blue", "#b9cdea"},
                                                             {"purple", "#c9c2ec"},
                                                             {"peach", "#f4c9a6"},
                                                             {"white", "#f7f4ee"},
                                                             {"dark", "#2b2c2e"}}};
inline constexpr std::array<std::string_view, 18> kSwatchPalette = {
    "#f7f8fa", "#fdf1a8", "#ffd9b8", "#fbd3dc", "#e3d7fb", "#cfe3fb",
    "#cdeee9", "#cdeccb", "#e8e2d5", "#f3b6b6", "#9cc5f0", "#2c2c2e",
    "#f6ca77", "#f5ad93", "#e7a6cf", "#bda9ed", "#b5d88b", "#8bd5c2"};
inline constexpr std::array<std::string_view, 18> kStickyTintPalette = {
    "#fff3a3", "#ffe066", "#ffd59e", "#ffb38a", "#ff8787", "#ffb3a7",
    "#ffb8d9", "#f783ac", "#e2b8ff", "#b197fc", "#b8c6ff", "#74c0fc",
    "#a8e1ff", "#a8f0d8", "#c8f5a8", "#e6e1d3", "#f7f4ee", "#3a3d45"};

// Named arrow colours: an arrow's `color` is one of these names or a hex colour. The
// interface draws #1e1e1e and the names through theme variables, so the default ink stays
// readable in the dark theme.
inline constexpr std::array<NamedColor, 5> kArrowColors = {{{"ink", "#1e1e1e"},
                                                            {"red", "#e03131"},
                                                            {"green", "#2f9e44"},
                                                            {"blue", "#1971c2"},
                                                            {"orange", "#f08c00"}}};
// The arrow colour palette, in the order it is offered.
inline constexpr std::array<std::string_view, 18> kArrowPalette = {
    "#1e1e1e", "#495057", "#adb5bd", "#e03131", "#f76707", "#f59f00",
    "#ffd43b", "#82c91e", "#2f9e44", "#0ca678", "#1098ad", "#1971c2",
    "#4c6ef5", "#7048e8", "#ae3ec9", "#e64980", "#f783ac", "#a0522d"};
struct ArrowStroke {
  std::string_view name;
  double width;  // line width in canvas units
};
inline constexpr std::array<ArrowStroke, 3> kArrowStrokes = {
    {{"thin", 2}, {"bold", 3.5}, {"extra", 6}}};
inline constexpr std::array<std::string_view, 3> kArrowDashes = {"solid", "dashed", "dotted"};
// Where an arrow (or a connection) draws arrowheads.
inline constexpr std::array<std::string_view, 3> kArrowHeads = {"none", "end", "both"};
// The style of a new arrow when nothing else is asked for.
inline constexpr std::string_view kDefaultArrowColor = "#1e1e1e";
inline constexpr std::string_view kDefaultArrowStroke = "bold";
inline constexpr std::string_view kDefaultArrowDash = "solid";
inline constexpr std::string_view kDefaultArrowHeads = "end";

struct StickyStyle {
  std::string_view style;
  std::string_view label;
  std::string_view default_color;  // a sticky colour name
};
// The ten sticky styles in the order the toolbar offers them.
inline constexpr std::array<StickyStyle, 10> kStickyStyles = {{{"classic", "Classic", "yellow"},
                                                               {"ticket", "Ticket", "green"},
                                                               {"notebook", "Notebook", "peach"},
                                                               {"pinned", "Pinned", "blue"},
                                                               {"grid", "Gingham", "green"},
                                                               {"taped", "Taped", "pink"},
                                                               {"stamp", "Stamp", "purple"},
                                                               {"polaroid", "Polaroid", "white"},
                                                               {"torn", "Torn", "peach"},
                                                               {"dated", "Dated", "green"}}};
// The style named `name`; "classic" for an unknown name.
const StickyStyle& StickyStyleNamed(std::string_view name);
bool IsStickyColorName(std::string_view name);

// Sticky font sizes; absent means the default, and picking the default stores absent.
inline constexpr std::array<int, 11> kStickyFontSizes = {12, 14, 15, 16, 18, 20,
                                                         24, 28, 32, 40, 48};
inline constexpr int kDefaultStickyFontSize = 20;

struct TextSize {
  std::string_view size;
  std::string_view label;
};
inline constexpr std::array<TextSize, 4> kTextSizes = {
    {{"sm", "S"}, {"md", "M"}, {"lg", "L"}, {"xl", "XL"}}};
// The size itself when known, else "md".
std::string_view TextSizeOrDefault(std::string_view size);

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// "#rgb" or "#rrggbb" (either case); none otherwise.
std::optional<Rgb> ParseHexColor(std::string_view hex);
// "#rrggbb" in lower case.
std::string HexOf(Rgb rgb);

// A card-colour value to a hex colour: the card colour's hex for its name, else the value
// itself, else (empty) yellow's hex.
std::string CardHex(std::string_view value);

// Relative luminance (0..1) of a hex colour; 1 for an unreadable one.
double RelativeLuminance(std::string_view hex);
// Luminance below 0.3.
bool IsDarkColor(std::string_view hex);
// Every channel at least 232 and the channels at most 16 apart. False when unreadable.
bool IsNearWhite(std::string_view hex);

// `weight` (0..1) of `color` mixed with (1 - weight) of `other`, channel by channel, rounded.
Rgb Mix(Rgb color, Rgb other, double weight);

// How a note card with colour `color` is drawn: none for the default look (no colour, near
// white, or unreadable), else the background and the ink.
struct NoteColors {
  std::string background;
  std::string ink;  // #f5f5f4 on a dark colour, else #1d1d1f
};
std::optional<NoteColors> NoteCardColors(std::string_view color);

// The default palette entry of a folder card: a stable choice of five by its id.
struct FolderPaletteEntry {
  std::string_view name;
  std::string_view body;
  std::string_view ink;
  std::string_view accent;
};
const FolderPaletteEntry& FolderPalette(std::string_view id);

// How a folder card is drawn: the palette entry without a colour (or an unreadable one); with
// one, the body takes it, the ink is white on a dark colour else the colour mixed 28 % into
// black, and the accent is white at 80 % opacity ("rgba(255, 255, 255, 0.8)") on a dark
// colour else the colour mixed 70 % into black.
struct FolderColors {
  std::string body;
  std::string ink;
  std::string accent;
};
FolderColors FolderCardColors(std::string_view id, std::string_view color);

// The colour of a sticky's connection lines: from `tint` when it is a six-digit hex colour,
// else from the sticky colour `color` (yellow when unknown); dark bases as they are, lighter
// ones darkened.
std::string StickyInkColor(std::string_view color, std::string_view tint);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_CARD_STYLE_H_
