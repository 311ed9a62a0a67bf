/*
 * Turns off WebKit's near-60-fps rendering preference: ApplyFrameRatePreference reads every
 * identifier from WebKit's feature list, FrameRateFeaturesIn picks the positions that
 * IsPreferNear60FpsFeature accepts, and those same positions index back into the list to disable
 * each feature.
 */
#include "host/frame_rate/frame_rate.h"

#include <webkit/webkit.h>

namespace orvane {

bool IsPreferNear60FpsFeature(std::string_view identifier) {
  // Exact, case-sensitive comparison: prefixed, suffixed or lowercased variants do not match.
  return identifier == "PreferPageRenderingUpdatesNear60FPS" ||
         identifier == "PreferPageRenderingUpdatesNear60FPSEnabled";
}

std::vector<size_t> FrameRateFeaturesIn(std::span<const std::string_view> identifiers) {
  std::vector<size_t> matches;
  for (size_t i = 0; i < identifiers.size(); ++i) {
    if (IsPreferNear60FpsFeature(identifiers[i])) matches.push_back(i);
  }
  return matches;
}

size_t ApplyFrameRatePreference(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* features = webkit_settings_get_all_features();
  if (features == nullptr) return 0;
  gsize count = webkit_feature_list_get_length(features);
  std::vector<std::string_view> identifiers;
  identifiers.reserve(count);
  for (gsize i = 0; i < count; ++i) {
    const char* id = webkit_feature_get_identifier(webkit_feature_list_get(features, i));
    // A null identifier becomes an empty view rather than being skipped, so positions stay aligned
    // with the list indices used below.
    identifiers.emplace_back(id != nullptr ? id : "");
  }
  std::vector<size_t> matches = FrameRateFeaturesIn(identifiers);
  for (size_t i : matches) {
    webkit_settings_set_feature_enabled(settings, webkit_feature_list_get(features, i), FALSE);
  }
  webkit_feature_list_unref(features);
  return matches.size();
#else
  (void)settings;
  return 0;
#endif
}

}  // namespace orvane
