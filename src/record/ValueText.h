// Text forms of positions, headings, speeds and accelerations, as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace corvid {

// Shown without a valid position.
inline constexpr std::string_view kLatitudePlaceholder = "--°--'--.--\" ";
inline constexpr std::string_view kLongitudePlaceholder = "---°--'--.--\" ";
inline constexpr std::string_view kSpeedPlaceholder = "--";
inline constexpr std::string_view kHeadingPlaceholder = "[―]";
// The main window's acceleration text before anything is shown.
inline constexpr std::string_view kAccelerationPlaceholder = "-.--";

// Degrees as d°mm'ss.ss" followed by N or S (E or W): 35.6895 → 35°41'22.20"N.
// The placeholder when valid is false.
std::string FormatLatitude(double degrees, bool valid = true);
std::string FormatLongitude(double degrees, bool valid = true);
// Compass point of a heading in degrees ("[北]", "[北東]", … "[北西]"); not a number
// counts as north; "[―]" when valid is false.
std::string FormatHeading(double degrees, bool valid = true);
// Speed in km/h truncated to whole numbers; "--" when valid is false.
std::string FormatSpeed(double kmh, bool valid = true);
// Thousandths of G with two decimals, the thousandths digit dropped: 1234 → " 1.23",
// -50 → "-0.05" (a non-negative value starts with a space).
std::string FormatAcceleration(int thousandths);
// Hundredths with two decimals: 150 → "1.50" (a negative value gets a leading '-').
std::string FormatHundredths(int hundredths);

} // namespace corvid
