/*
 * Holds the window-free rules and formatting behind the map panel. It decides when the map is
 * active, shown after a load or recentred, and what Map On does. It also unmasks the key for the
 * page, handles tile keep times, paths and addresses, and writes the route as JSON with speed
 * colours. MapActive is the common gate: both flag bits must be set and the connectivity result
 * must be positive.
 */
#include "app/MapRules.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvid {

bool MapActive(uint8_t mapFlags, bool online)
{
    // Both bits are needed: wanting the map with no source ever opened keeps it off, and so does
    // the reverse.
    return (mapFlags & (kMapWanted | kMapSourceOpened)) == (kMapWanted | kMapSourceOpened) && online;
}

bool ShowMapAfterLoad(uint8_t mapFlags, bool online, bool hasPosition)
{
    return hasPosition && MapActive(mapFlags, online);
}

bool ShouldRecentre(uint8_t mapFlags, bool online, bool frameHasFix, double latitude, double longitude,
                    const MapCentre& shown, bool forced)
{
    if (!MapActive(mapFlags, online) || !frameHasFix)
        return false;
    // A position of exactly 0,0 counts as no position and never moves the map.
    if (latitude == 0 && longitude == 0)
        return false;
    // A forced recentre, set from a new recentre serial, moves the map even to the same point.
    // Otherwise only a first or changed position does.
    return forced || !shown.valid || shown.latitude != latitude || shown.longitude != longitude;
}

MapOnAction MapOnCommand(bool online, bool recordingLoaded, bool sourceOpen)
{
    // While offline the user is asked first. Online with a source open but no recording, the
    // default place is shown. Every other case is Nothing.
    if (!online)
        return MapOnAction::AskFirst;
    if (!recordingLoaded && sourceOpen)
        return MapOnAction::ShowDefault;
    return MapOnAction::Nothing;
}

namespace {

// The key bytes, each masked with kMask (removed when the text is built). The map
// needs no key: these are the program's own bytes, carried as the page expects them.
constexpr uint8_t kMask = 0x6B;
constexpr std::array<uint8_t, 42> kMaskedKey = {
    0x20, 0xF2, 0x52, 0x5E, 0x43, 0x47, 0x58, 0x55, 0x1C, 0x5C, 0x5E, 0x5F, 0x5E, 0x0B, 0x5E, 0x41, 0x54, 0x5F,
    0x42, 0xDC, 0xDA, 0xCD, 0xCD, 0xDC, 0xC5, 0xC9, 0xD8, 0x85, 0xC6, 0xCD, 0xCD, 0xCC, 0xDB, 0x85, 0xC6, 0xC7,
    0x85, 0xC3, 0xCD, 0xD1, 0x89, 0xA8};

} // namespace

std::string MapKeyText()
{
    std::string text;
    char digits[3];
    for (uint8_t b : kMaskedKey) {
        // Each stored byte is unmasked with kMask and written as two lowercase hex digits. The 42
        // bytes give 84 characters, the length DecodeMapKey accepts.
        std::snprintf(digits, sizeof digits, "%02x", unsigned(uint8_t(b ^ kMask)));
        text += digits;
    }
    return text;
}

std::string DecodeMapKey(std::string_view hex)
{
    // Any length other than 84, any uppercase or non-hex digit, or a count above 39 gives an empty
    // string.
    if (hex.size() != 84)
        return {};
    std::array<uint8_t, 42> b{};
    for (size_t i = 0; i < 42; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = hex[2 * i + k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return {};
            value = value * 16 + unsigned(d);
        }
        b[i] = uint8_t(value);
    }
    // The last byte is the second mask. The second byte xored with it gives the first mask, and
    // the first byte xored with that gives the count n. For example, b[41]=0x05 and b[1]=0x15 give
    // m2=0x05 and m1=0x10, and b[0]=0x13 gives n=3.
    const uint8_t m2 = b[41];
    const uint8_t m1 = b[1] ^ m2;
    const size_t n = b[0] ^ m1;
    if (n > 39)
        return {};
    std::string key;
    // Bytes 2 to n+1 use the first mask and bytes n+2 to 40 the second, so the key always has 39
    // characters.
    for (size_t i = 2; i < n + 2; ++i)
        key += char(b[i] ^ m1);
    for (size_t i = n + 2; i <= 40; ++i)
        key += char(b[i] ^ m2);
    return key;
}

int64_t TileKeptUntil(int64_t fetched, std::optional<int64_t> headerExpiry)
{
    const int64_t floor = fetched + kTileMinKeepSeconds;
    // A tile is kept at least kTileMinKeepSeconds after it is fetched. A header expiry past that
    // floor extends the time, and an earlier or missing one is ignored.
    return headerExpiry && *headerExpiry > floor ? *headerExpiry : floor;
}

namespace {

// A run of 1 to 7 decimal digits at `pos`, ending at '/' or the end; moves `pos` past it.
std::optional<int> TileNumber(std::string_view path, size_t& pos)
{
    const size_t start = pos;
    int value = 0;
    while (pos < path.size() && path[pos] != '/') {
        const char c = path[pos];
        // The seven-digit cap keeps the value below 10,000,000, well inside an int.
        if (c < '0' || c > '9' || pos - start >= 7)
            return std::nullopt;
        value = value * 10 + (c - '0');
        ++pos;
    }
    // An empty run, as in "//", is rejected.
    if (pos == start)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<TileKey> ParseTilePath(std::string_view path)
{
    int numbers[3];
    size_t pos = 0;
    // Only "/z/x/y" with nothing after it is accepted. For example, "/3/5/2" gives z 3, x 5 and y
    // 2.
    for (int& n : numbers) {
        if (pos >= path.size() || path[pos] != '/')
            return std::nullopt;
        ++pos;
        const std::optional<int> value = TileNumber(path, pos);
        if (!value)
            return std::nullopt;
        n = *value;
    }
    if (pos != path.size())
        return std::nullopt;
    const TileKey tile{numbers[0], numbers[1], numbers[2]};
    // The zoom is tested first, so the shift is evaluated only for zooms up to kTileMaxZoom. At z
    // 3 both x and y must be below 8.
    if (tile.z > kTileMaxZoom || tile.x >= (1 << tile.z) || tile.y >= (1 << tile.z))
        return std::nullopt;
    return tile;
}

std::string TileAddress(std::string_view urlTemplate, const TileKey& tile)
{
    static constexpr const char* kSubdomains[] = {"a", "b", "c"};
    std::string out;
    size_t pos = 0;
    while (pos < urlTemplate.size()) {
        // {z}, {x} and {y} become numbers and {s} becomes a, b or c by (x+y)%3. {r} is dropped,
        // and an unclosed brace copies the rest unchanged. For example, x 5 and y 2 give 7%3=1,
        // which is "b".
        const size_t open = urlTemplate.find('{', pos);
        const size_t close = open == std::string_view::npos ? open : urlTemplate.find('}', open);
        if (close == std::string_view::npos) {
            out += urlTemplate.substr(pos);
            break;
        }
        out += urlTemplate.substr(pos, open - pos);
        const std::string_view name = urlTemplate.substr(open + 1, close - open - 1);
        if (name == "z")
            out += std::to_string(tile.z);
        else if (name == "x")
            out += std::to_string(tile.x);
        else if (name == "y")
            out += std::to_string(tile.y);
        else if (name == "s")
            out += kSubdomains[(tile.x + tile.y) % 3];
        else if (name != "r")
            out += urlTemplate.substr(open, close - open + 1); // not ours: left as written
        pos = close + 1;
    }
    return out;
}

std::string SpeedColour(double kmh)
{
    // 0 km/h blue, 50 green, 100 and beyond red.
    const double t = std::clamp(kmh / 100.0, 0.0, 1.0);
    int r, g, b;
    if (t < 0.5) {
        r = 0;
        g = int(255 * (t / 0.5));
        b = int(255 * (1 - t / 0.5));
    } else {
        r = int(255 * ((t - 0.5) / 0.5));
        g = int(255 * (1 - (t - 0.5) / 0.5));
        b = 0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
}

} // namespace corvid

namespace corvid {

std::string RouteJson(const std::vector<RoutePoint>& route)
{
    std::string json = "[";
    bool first = true, gap = false;
    char text[96];
    for (const RoutePoint& p : route) {
        // Frames without a fix are left out. A run of them between two fixed points becomes a
        // single null in the array. Gaps before the first fix or after the last one add nothing.
        // For example, fix, none, none, fix gives [a,null,b].
        if (!p.fix) {
            gap = true;
            continue;
        }
        if (!first)
            json += ",";
        if (gap && !first)
            json += "null,";
        // Each point is [latitude, longitude, frame, "colour"], with seven decimals for the
        // coordinates.
        std::snprintf(text, sizeof text, "[%.7f,%.7f,%u,\"%s\"]", p.latitude, p.longitude, p.frame,
                      SpeedColour(p.speed).c_str());
        json += text;
        first = false;
        gap = false;
    }
    return json + "]";
}

const RoutePoint* FirstFix(const std::vector<RoutePoint>& route)
{
    // The pointer points into the vector and holds only until the route is resized or cleared.
    for (const RoutePoint& p : route)
        if (p.fix)
            return &p;
    return nullptr;
}

MapArea MapAreaFor(uint8_t recordingKind)
{
    // History recordings (kind 4) get the smaller, lower box. Every other kind, including none,
    // gets the taller one.
    if (recordingKind == 4)
        return {665, 404, 350, 142};
    return {654, 205, 351, 330};
}

} // namespace corvid
