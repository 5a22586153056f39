// The map's rules that need no browser: when the map is shown, when it recentres,
// what the map menu items do, its default position, the key text handed to the map
// page, the tile address and the route's colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

// The map page's own starting position, and the program's default centre a little
// north-east of it.
inline constexpr double kMapPageLatitude = 35.681236;
inline constexpr double kMapPageLongitude = 139.767125;
inline constexpr double kMapDefaultLatitude = kMapPageLatitude + 0.0001;
inline constexpr double kMapDefaultLongitude = kMapPageLongitude + 0.0001;
inline constexpr int kMapZoom = 14;

// The tiles, unless "pcsw.ini" names another server ({z}, {x}, {y}, optionally {s}).
inline constexpr const char* kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr const char* kDefaultAttribution =
    "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors";
// The map page asks for tiles through the program's own scheme; the program fetches
// them from the configured server and keeps them in its own disk cache.
inline constexpr const char* kTileScheme = "corvid-tile";
inline constexpr const char* kTileSchemeHost = "tile";
inline constexpr const char* kTilePageTemplate = "corvid-tile://tile/{z}/{x}/{y}";
inline constexpr int kTileMaxZoom = 19;
// A tile is kept at least this long after it was fetched, however soon its server
// says it expires (the tile servers' usage policy asks for a week).
inline constexpr int64_t kTileMinKeepSeconds = 7 * 24 * 3600;
// The question before the map is shown without a confirmed connection.
inline constexpr const char* kMapQuestion =
    "地図表示にはインターネット接続が必要です。\nインターネット接続を確認します。\nよろしいですか？";

// Map flags: bit 0 the user wants the map, bit 1 a source has been opened.
inline constexpr uint8_t kMapWanted = 1;
inline constexpr uint8_t kMapSourceOpened = 2;

// Both bits and a connection: the map may be shown and centred.
bool MapActive(uint8_t mapFlags, bool online);

// After a recording is loaded: show the map (true) or the picture 1062 (false).
// `hasPosition`: the recording has a first valid GPS position.
bool ShowMapAfterLoad(uint8_t mapFlags, bool online, bool hasPosition);

// Whether the map recentres on the shown frame: only for a valid position that
// differs from the one the map shows (or when asked to, e.g. after a slider jump).
struct MapCentre {
    bool valid = false;
    double latitude = 0, longitude = 0;
};
bool ShouldRecentre(uint8_t mapFlags, bool online, bool frameHasFix, double latitude, double longitude,
                    const MapCentre& shown, bool forced);

// Menu 382 "地図を表示する".
enum class MapOnAction : uint8_t {
    AskFirst,    // ask kMapQuestion; Yes: online, show the map at the default position
    ShowDefault, // online, no recording, a source open: show the map at the default position
    Nothing,
};
MapOnAction MapOnCommand(bool online, bool recordingLoaded, bool sourceOpen);

// The 84 hexadecimal digits that carry the map key to the map page.
std::string MapKeyText();
// The page's decoding of those digits (kept here so that it can be checked against the
// page); "" when the text is malformed.
std::string DecodeMapKey(std::string_view hex);

// When a tile fetched at `fetched` (seconds since the epoch) is next asked of its
// server: the later of its expiry as the server's headers give it (none: nullopt) and
// a week after the fetch.
int64_t TileKeptUntil(int64_t fetched, std::optional<int64_t> headerExpiry);

// One tile of the map: zoom z, column x, row y (both below 2^z).
struct TileKey {
    int z = 0, x = 0, y = 0;
};
// The tile a page address names: the path "/z/x/y" of kTilePageTemplate. Anything
// else (other segments, numbers out of range) is nullopt.
std::optional<TileKey> ParseTilePath(std::string_view path);
// The tile's address on the server: the template's {z}, {x} and {y} replaced, {s} by
// one of "a", "b", "c" chosen from x + y as the map library does, {r} by nothing.
std::string TileAddress(std::string_view urlTemplate, const TileKey& tile);

// The route's colour for a speed (km/h): blue when slow through green to red when
// fast, as "#rrggbb".
std::string SpeedColour(double kmh);

} // namespace corvid

namespace corvid {

// One frame of the route drawn on the map.
struct RoutePoint {
    uint32_t frame = 0;
    bool fix = false;
    double latitude = 0, longitude = 0;
    double speed = 0; // km/h
};

// The route as the map page's SetRoute takes it: a JSON array of
// [latitude, longitude, frame, "#rrggbb"] in frame order, null where frames without a
// position break the line.
std::string RouteJson(const std::vector<RoutePoint>& route);

// The first point with a position, or null.
const RoutePoint* FirstFix(const std::vector<RoutePoint>& route);

// Where the map and its placeholder sit: over the right of the picture, or on the
// history page below the search results.
struct MapArea {
    int x, y, w, h;
};
MapArea MapAreaFor(uint8_t recordingKind);

} // namespace corvid
