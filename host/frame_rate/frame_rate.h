// The web view's frame-rate preference: WebKit can hold page rendering updates near 60 per
// second ("PreferPageRenderingUpdatesNear60FPS", on by default); the window turns it off so
// the page renders at the display's own rate.
//
// Thread-safety: the matching functions are pure (any thread). ApplyFrameRatePreference runs
// on the GTK main thread only.
#ifndef ORVANE_HOST_FRAME_RATE_FRAME_RATE_H_
#define ORVANE_HOST_FRAME_RATE_FRAME_RATE_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// WebKit's settings object, declared here so this header needs no WebKit headers.
typedef struct _WebKitSettings WebKitSettings;

namespace orvane {

// Whether a WebKit feature identifier names the 60-fps preference (with or without the
// "Enabled" suffix some releases use).
bool IsPreferNear60FpsFeature(std::string_view identifier);

// The positions of every matching identifier in a feature list (the whole list is walked:
// a release may list the feature more than once).
std::vector<size_t> FrameRateFeaturesIn(std::span<const std::string_view> identifiers);

// Disables every matching feature on `settings`, before the web view is created. Does nothing
// when WebKit has no feature list (before 2.42) or lists no such feature. Returns how many
// features it disabled.
// REQUIRES: GTK main thread, after gtk_init succeeded (the feature list needs a display).
size_t ApplyFrameRatePreference(WebKitSettings* settings);

}  // namespace orvane

#endif  // ORVANE_HOST_FRAME_RATE_FRAME_RATE_H_
