// The pieces of the KML document that the log conversion writes (UTF-8 text).
#pragma once

#include <cstdint>
#include <string>

#include "record/TimeValue.h"

namespace corvid {

// The host of the placemark icons: the paths "/icon/arrow_r_1.png" (first placemark)
// and "/icon/arrow_r_2.png" (every later one) are appended to it.
inline constexpr const char* kKmlIconHost = "https://www.orvane.example";

// "(日)" … "(土)" for the time's weekday.
std::string WeekdayMark(TimeValue t);
// "%X" of (transparency << 24) | colour (a 0x00BBGGRR value): KML's aabbggrr order.
std::string KmlColourText(uint32_t transparency, uint32_t colour);
// The default file name "KV_%Y%m%d_%H%M%S" and the route name
// "%Y年%m月%d日 %H時%M分%S秒" of the first frame's time.
std::string KmlDefaultFileName(TimeValue firstFrame);
std::string KmlRouteName(TimeValue firstFrame);

// Items 1 to 3: the XML declaration and kml element, the document name (the first
// frame's date and weekday mark), the line style.
std::string KmlHead(TimeValue firstFrame, uint32_t transparency, uint32_t colour, int width);

struct KmlPoint {
    double longitude = 0, latitude = 0;
    double speed = 0;    // km/h
    double heading = 0;  // degrees
    TimeValue time = kNullTime;
};

// One point placemark; `first` chooses "arrow_r_1.png" over "arrow_r_2.png".
std::string KmlPlacemark(const KmlPoint& p, bool first, const std::string& iconHost = kKmlIconHost);
// "%.12f,%.12f,0 " of longitude and latitude.
std::string KmlRouteCoordinate(double longitude, double latitude);
// The route folder around the coordinates.
std::string KmlRouteFolder(const std::string& routeName, const std::string& coordinates);

inline constexpr const char* kKmlPointsOpen = "<Folder><name>ポイント</name>\n";
inline constexpr const char* kKmlFolderClose = "</Folder>\n";
inline constexpr const char* kKmlTail = "</Document>\n</kml>\n";

} // namespace corvid
