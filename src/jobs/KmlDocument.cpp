/*
 * Builds the KML text pieces that the conversion job writes in order: the head with the line
 * style, the placemarks, and the route folder that refers to that style by id. Numbers are
 * formatted with printf-style formats into fixed buffers.
 */
#include "jobs/KmlDocument.h"

#include <cstdio>

#include "record/TimeText.h"

namespace corvid {

namespace {
std::string Printf(const char* format, double v) {
    char buf[64];
    // snprintf truncates rather than overflows when a value needs more than the buffer.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
} // namespace

std::string WeekdayMark(TimeValue t) {
    std::tm tm{};
    // Empty when the time has no local fields, so the name then carries no weekday mark.
    if (!LocalFields(t, tm)) return "";
    return "(" + std::string(JapaneseWeekday(tm.tm_wday)) + ")";
}

std::string KmlColourText(uint32_t transparency, uint32_t colour) {
    char buf[16];
    // Transparency becomes the top byte over the colour: transparency 100 with colour 0 gives
    // 64000000.
    std::snprintf(buf, sizeof buf, "%X", unsigned((transparency << 24) | colour));
    return buf;
}

std::string KmlDefaultFileName(TimeValue t) { return FormatTimePattern(t, "KV_%Y%m%d_%H%M%S"); }

std::string KmlRouteName(TimeValue t) { return FormatTimePattern(t, "%Y年%m月%d日 %H時%M分%S秒"); }

std::string KmlHead(TimeValue first, uint32_t transparency, uint32_t colour, int width) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">\n";
    s += "<Document><name>" + FormatTimePattern(first, "%Y年 %m月 %d日") + WeekdayMark(first) + "</name>\n";
    s += "<Style id=\"line_style\">\n<LineStyle><color>" + KmlColourText(transparency, colour) + "</color><width>" +
         std::to_string(width) + "</width></LineStyle></Style>\n";
    return s;
}

std::string KmlPlacemark(const KmlPoint& p, bool first, const std::string& iconHost) {
    std::string s = "<Placemark><name>" + FormatTimePattern(p.time, "%H:%M:%S") + "</name>\n";
    // Only the first placemark written gets the arrow_r_1 icon; the rest use arrow_r_2.
    s += "<Style><IconStyle><color>FF00FF00</color><scale>0.8</scale><Icon><href>" + iconHost +
         (first ? "/icon/arrow_r_1.png" : "/icon/arrow_r_2.png") + "</href></Icon><heading>" +
         Printf("%.0f", p.heading) + "</heading></IconStyle></Style>\n";
    // Coordinates come longitude first with altitude 0. Headings are rounded to whole degrees for
    // the icon and the view, but shown to one decimal in the description.
    s += "<Point><coordinates>" + Printf("%.12f,", p.longitude) + Printf("%.12f,0", p.latitude) +
         "</coordinates></Point>\n";
    s += "<description><![CDATA[<table><tr><td>日付</td><td>" + FormatTimePattern(p.time, "%Y年%m月%d日") +
         WeekdayMark(p.time) + "</td></tr><tr><td>時刻</td><td>" + FormatTimePattern(p.time, "%H時%M分%S秒") +
         "</td></tr><tr><td>速度(GPS値)</td><td>" + Printf("%.1fkm/h", p.speed) +
         "</td></tr><tr><td>進行方向</td><td>" + Printf("%.1f", p.heading) + "</td></tr></table>]]></description>\n";
    s += "<LookAt><longitude>" + Printf("%.12f", p.longitude) + "</longitude><latitude>" +
         Printf("%.12f", p.latitude) + "</latitude><tilt>50</tilt><range>400</range><heading>" +
         Printf("%.0f", p.heading) + "</heading></LookAt>\n</Placemark>\n";
    return s;
}

std::string KmlRouteCoordinate(double longitude, double latitude) {
    char buf[96];
    // The trailing space separates the tuples when the job concatenates them.
    std::snprintf(buf, sizeof buf, "%.12f,%.12f,0 ", longitude, latitude);
    return buf;
}

std::string KmlRouteFolder(const std::string& routeName, const std::string& coordinates) {
    // The route refers to line_style, which KmlHead defines, so the head must be written first.
    return "<Folder><name>ルート</name>\n<Placemark><name>" + routeName +
           "</name>\n<styleUrl>#line_style</styleUrl>\n<LineString id=\"CarRoute\"><tessellate>1</tessellate>\n"
           "<coordinates>" + coordinates + "\n</coordinates></LineString>\n</Placemark>\n</Folder>\n";
}

} // namespace corvid
