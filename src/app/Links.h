// Web pages the viewer opens in the desktop's browser.
#pragma once

namespace corvid {

inline constexpr const char* kHomePageUrl = "https://www.orvane.example/corvid-mono/";
// The map is drawn from OpenStreetMap data: its terms and the privacy policy of its tiles.
inline constexpr const char* kMapTermsUrl = "https://www.openstreetmap.org/copyright";
inline constexpr const char* kMapPrivacyUrl = "https://osmfoundation.org/wiki/Privacy_Policy";

} // namespace corvid
