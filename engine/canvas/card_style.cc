/*
 * Provides colour helpers for cards: lookups in the named tables with fallbacks, parsing and
 * formatting of hex colours, relative luminance, and the derived ink and accent colours of
 * stickies, notes and folders. A folder without a valid hex colour gets a palette entry chosen by
 * a 32-bit hash of its id taken over UTF-16 code units, so the same id always yields the same
 * entry.
 */
#include "engine/canvas/card_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orvane {
namespace {

constexpr std::array<FolderPaletteEntry, 5> kFolderPalette = {{
    {"blue", "#d4e6f4", "#0f2f57", "#7fb5e4"},
    {"pink", "#f5dcd8", "#5c1a0f", "#e7a79d"},
    {"green", "#d5ebda", "#173f28", "#86c296"},
    {"yellow", "#f3e6bf", "#56410c", "#d4b35c"},
    {"purple", "#ddd4f3", "#34215f", "#a08be0"},
}};

// Returns -1 for any non-hex character; callers test for it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double Linear(int channel) {
  const double c = channel / 255.0;
  // Converts an sRGB channel to linear light for relative luminance: values at or below 0.03928
  // are divided by 12.92, and values above pass through the 2.4 power curve.
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool IsSixDigitHex(std::string_view s) {
  return s.size() == 7 && s[0] == '#' &&
         std::all_of(s.begin() + 1, s.end(), [](char c) { return HexDigit(c) >= 0; });
}

std::string_view StickyHex(std::string_view name) {
  for (const NamedColor& c : kStickyColors) {
    if (c.name == name) return c.hex;
  }
  // An unknown name falls back to the first sticky colour.
  return kStickyColors[0].hex;
}

// Calls `unit` with every UTF-16 code unit of the UTF-8 text (invalid bytes as U+FFFD).
template <typename F>
void ForEachUtf16Unit(std::string_view s, F&& unit) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    // A lead byte whose sequence would run past the end, or a byte that starts no sequence, yields
    // U+FFFD and advances one byte. Each following byte contributes its low six bits.
    if (b < 0x80) {
      cp = b;
    } else if ((b >> 5) == 0x6 && i + 1 < s.size()) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((b >> 4) == 0xE && i + 2 < s.size()) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((b >> 3) == 0x1E && i + 3 < s.size()) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    // Above the basic plane the code point becomes a surrogate pair: U+1F600 gives 0xD83D, then
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<uint16_t>(cp));
    }
    i += len;
  }
}

}  // namespace

const StickyStyle& StickyStyleNamed(std::string_view name) {
  for (const StickyStyle& s : kStickyStyles) {
    if (s.style == name) return s;
  }
  // An unknown style falls back to the first entry.
  return kStickyStyles[0];
}

bool IsStickyColorName(std::string_view name) {
  return std::any_of(kStickyColors.begin(), kStickyColors.end(),
                     [&](const NamedColor& c) { return c.name == name; });
}

std::string_view TextSizeOrDefault(std::string_view size) {
  for (const TextSize& t : kTextSizes) {
    if (t.size == size) return t.size;
  }
  // An unknown size becomes "md".
  return "md";
}

std::optional<Rgb> ParseHexColor(std::string_view hex) {
  if (hex.empty() || hex[0] != '#') return std::nullopt;
  hex.remove_prefix(1);
  if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
  int v[6];
  for (size_t i = 0; i < hex.size(); ++i) {
    v[i] = HexDigit(hex[i]);
    if (v[i] < 0) return std::nullopt;
  }
  // The short form repeats each digit, so "#abc" is (170, 187, 204).
  if (hex.size() == 3) return Rgb{v[0] * 17, v[1] * 17, v[2] * 17};
  return Rgb{v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
}

std::string HexOf(Rgb rgb) {
  char out[8];
  // Channels are clamped to 0..255, so the output is always "#" and six digits, which fits `out`
  // with its terminator.
  std::snprintf(out, sizeof out, "#%02x%02x%02x", std::clamp(rgb.r, 0, 255),
                std::clamp(rgb.g, 0, 255), std::clamp(rgb.b, 0, 255));
  return out;
}

std::string CardHex(std::string_view value) {
  for (const NamedColor& c : kCardColors) {
    if (c.name == value) return std::string(c.hex);
  }
  // A non-empty value that is no name is passed through as given; an empty one gets the first card
  // colour.
  if (!value.empty()) return std::string(value);
  return std::string(kCardColors[0].hex);
}

double RelativeLuminance(std::string_view hex) {
  std::optional<Rgb> rgb = ParseHexColor(hex);
  // An unparsable colour counts as fully light, so IsDarkColor is false for it.
  if (!rgb) return 1;
  return 0.2126 * Linear(rgb->r) + 0.7152 * Linear(rgb->g) + 0.0722 * Linear(rgb->b);
}

bool IsDarkColor(std::string_view hex) { return RelativeLuminance(hex) < 0.3; }

bool IsNearWhite(std::string_view hex) {
  std::optional<Rgb> rgb = ParseHexColor(hex);
  if (!rgb) return false;
  const int lo = std::min({rgb->r, rgb->g, rgb->b});
  const int hi = std::max({rgb->r, rgb->g, rgb->b});
  // The colour must be light in every channel and nearly grey: #f0f0f0 is near white, while
  // #f0e0d0, with a spread of 32, is not.
  return lo >= 232 && hi - lo <= 16;
}

Rgb Mix(Rgb color, Rgb other, double weight) {
  auto channel = [weight](int a, int b) {
    // `weight` is the share of `color`: mixing a channel of 200 with black at 0.28 gives 56.
    return static_cast<int>(std::lround(a * weight + b * (1 - weight)));
  };
  return Rgb{channel(color.r, other.r), channel(color.g, other.g), channel(color.b, other.b)};
}

std::optional<NoteColors> NoteCardColors(std::string_view color) {
  // Empty, near-white or non-hex colours yield nullopt. Otherwise the ink is picked by darkness.
  if (color.empty() || IsNearWhite(color) || !ParseHexColor(color)) return std::nullopt;
  return NoteColors{std::string(color), IsDarkColor(color) ? "#f5f5f4" : "#1d1d1f"};
}

const FolderPaletteEntry& FolderPalette(std::string_view id) {
  int32_t h = 0;
  ForEachUtf16Unit(id, [&h](uint16_t unit) {
    // Wrapping arithmetic of a signed 32-bit integer, done unsigned to stay defined.
    h = static_cast<int32_t>(static_cast<uint32_t>(h) * 31u + unit);
  });
  // Widening before abs keeps INT32_MIN defined. For example, "ab" gives 97 * 31 + 98 = 3105, and
  // 3105 % 5 = 0 selects the blue entry.
  const int64_t magnitude = std::abs(static_cast<int64_t>(h));
  return kFolderPalette[static_cast<size_t>(magnitude % 5)];
}

FolderColors FolderCardColors(std::string_view id, std::string_view color) {
  std::optional<Rgb> rgb = ParseHexColor(color);
  if (!rgb) {
    const FolderPaletteEntry& e = FolderPalette(id);
    return FolderColors{std::string(e.body), std::string(e.ink), std::string(e.accent)};
  }
  // Dark colours get white ink and a translucent white accent. Light ones get the colour mixed
  // with black: 28% of the colour for ink and 70% for the accent.
  const bool dark = IsDarkColor(color);
  const Rgb black{0, 0, 0};
  return FolderColors{std::string(color), dark ? "#ffffff" : HexOf(Mix(*rgb, black, 0.28)),
                      dark ? "rgba(255, 255, 255, 0.8)" : HexOf(Mix(*rgb, black, 0.7))};
}

std::string StickyInkColor(std::string_view color, std::string_view tint) {
  const std::string_view base = IsSixDigitHex(tint) ? tint : StickyHex(color);
  // The dereference relies on the tint being six-digit hex, or else on the sticky colour's table
  // hex parsing.
  const Rgb rgb = *ParseHexColor(base);
  const double l = (0.3 * rgb.r + 0.59 * rgb.g + 0.11 * rgb.b) / 255;
  // A dark base keeps its own colour, lower-cased, as ink.
  if (l < 0.4) {
    std::string lower(base);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower;
  }
  // For example, a tint of #FFF3A3 has l ≈ 0.93, so the factor 0.5 gives #807a52.
  const double factor = l > 0.9 ? 0.5 : 0.62;
  auto scale = [factor](int c) { return static_cast<int>(std::lround(c * factor)); };
  return HexOf(Rgb{scale(rgb.r), scale(rgb.g), scale(rgb.b)});
}

}  // namespace orvane
