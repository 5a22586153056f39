/*
 * Turns a JSON scenario, in which comments are allowed, into a Scenario value, one field at a
 * time. Small typed readers return the default when a field is absent and throw ScenarioError when
 * it has the wrong type or range. Every nested object goes through CheckKeys, so an unknown field
 * is an error rather than being ignored. Area, History, Video and Track handle the nested levels.
 * ParseScenario catches both ScenarioError and nlohmann's exceptions and reports either as text
 * with nullopt.
 */
#include "Scenario.h"

#include "Cp932.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>

namespace corvid::mkcard {

namespace {

using nlohmann::json;

// A separate type for validation failures. It carries its message through what(), like any
// runtime_error.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Rejects anything that is not an object, then every key not in the allowed list. The error names
// the first unknown key found in the object's iteration order.
void CheckKeys(const json& j, const char* where, std::initializer_list<const char*> allowed)
{
    if (!j.is_object())
        throw ScenarioError(std::string(where) + ": an object is expected");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || it.key() == a;
        if (!ok)
            throw ScenarioError(std::string(where) + ": unknown field \"" + it.key() + "\"");
    }
}

// An absent key returns the fallback as given, without the lo..hi check. A present value must be a
// JSON integer, so 1.5 is rejected, and it must lie in lo..hi. For example, "rateUnit": 4 with
// range 1..3 gives "out of range".
template <class T>
T Int(const json& j, const char* key, T fallback, int64_t lo, int64_t hi)
{
    if (!j.contains(key))
        return fallback;
    const json& v = j.at(key);
    if (!v.is_number_integer())
        throw ScenarioError(std::string("\"") + key + "\": an integer is expected");
    int64_t x = v.get<int64_t>();
    if (x < lo || x > hi)
        throw ScenarioError(std::string("\"") + key + "\": out of range");
    return static_cast<T>(x);
}

// Accepts both integer and floating JSON numbers and returns them as double.
double Num(const json& j, const char* key, double fallback)
{
    if (!j.contains(key))
        return fallback;
    if (!j.at(key).is_number())
        throw ScenarioError(std::string("\"") + key + "\": a number is expected");
    return j.at(key).get<double>();
}

bool Bool(const json& j, const char* key, bool fallback)
{
    if (!j.contains(key))
        return fallback;
    if (!j.at(key).is_boolean())
        throw ScenarioError(std::string("\"") + key + "\": true or false is expected");
    return j.at(key).get<bool>();
}

std::string Str(const json& j, const char* key, const std::string& fallback)
{
    if (!j.contains(key))
        return fallback;
    if (!j.at(key).is_string())
        throw ScenarioError(std::string("\"") + key + "\": a text is expected");
    return j.at(key).get<std::string>();
}

// The value is read through Str, so a non-string is rejected with the text error before ParseCivil
// sees it.
CivilTime Time(const json& j, const char* key, const CivilTime& fallback)
{
    if (!j.contains(key))
        return fallback;
    auto t = ParseCivil(Str(j, key, ""));
    if (!t)
        throw ScenarioError(std::string("\"") + key + "\": a time \"YYYY-MM-DD HH:MM:SS\" is expected");
    return *t;
}

// An absent key converts the empty string. The width limit counts CP932 bytes after conversion, so
// a double-byte character counts as two; twelve of them fill a 24-byte cardId.
std::string Text(const json& j, const char* key, size_t width)
{
    auto bytes = ToCp932(Str(j, key, ""));
    if (!bytes)
        throw ScenarioError(std::string("\"") + key + "\": not expressible in CP932");
    if (bytes->size() > width)
        throw ScenarioError(std::string("\"") + key + "\": longer than " + std::to_string(width) + " CP932 bytes");
    return *bytes;
}

// Absent gives an empty track. Times may repeat but must never decrease. For example, t = 0, 5, 5,
// 8 is accepted, while 0, 5, 4 throws.
std::vector<TrackPoint> Track(const json& j)
{
    std::vector<TrackPoint> out;
    if (!j.contains("track"))
        return out;
    if (!j.at("track").is_array())
        throw ScenarioError("\"track\": a list is expected");
    for (const json& p : j.at("track")) {
        CheckKeys(p, "track point", {"t", "gps", "lat", "lon", "height", "speed", "heading", "acc"});
        TrackPoint tp;
        tp.t = Num(p, "t", 0);
        tp.gps = Bool(p, "gps", true);
        tp.lat = Num(p, "lat", 0);
        tp.lon = Num(p, "lon", 0);
        tp.height = Num(p, "height", 0);
        tp.speed = Num(p, "speed", 0);
        tp.heading = Num(p, "heading", 0);
        if (p.contains("acc")) {
            const json& a = p.at("acc");
            if (!a.is_array() || a.size() != 3)
                throw ScenarioError("\"acc\": three numbers are expected");
            for (int i = 0; i < 3; ++i)
                tp.acc[i] = a.at(i).get<double>();
        }
        if (!out.empty() && tp.t < out.back().t)
            throw ScenarioError("\"track\": times must not go back");
        out.push_back(tp);
    }
    return out;
}

// The default kind comes from the caller: 1 for the continuous area and 2 for the event area.
VideoRecording Video(const json& j, uint8_t defaultKind)
{
    CheckKeys(j, "recording", {"kind", "start", "segments", "rate", "rateUnit", "resolution", "keyInterval", "sound",
                               "sampleRate", "toneHz", "scene", "beeps", "engine", "crf", "bitrate", "pictureCycle", "identity", "generation",
                               "track", "events"});
    VideoRecording r;
    r.kind = Int<uint8_t>(j, "kind", defaultKind, 0, 255);
    r.start = Time(j, "start", CivilTime{2024, 5, 1, 10, 0, 0});
    // A recording must list at least one segment. Each count must be an integer from 1 to
    // 10,000,000.
    if (!j.contains("segments") || !j.at("segments").is_array() || j.at("segments").empty())
        throw ScenarioError("recording: \"segments\" must list at least one frame count");
    for (const json& s : j.at("segments")) {
        if (!s.is_number_integer() || s.get<int64_t>() < 1 || s.get<int64_t>() > 10000000)
            throw ScenarioError("\"segments\": frame counts from 1 are expected");
        r.segments.push_back(s.get<uint32_t>());
    }
    r.rate = Int<uint16_t>(j, "rate", 5, 1, 65535);
    r.rateUnit = Int<uint8_t>(j, "rateUnit", 1, 1, 3);
    r.resolution = Int<uint8_t>(j, "resolution", 19, 0, 255);
    r.keyInterval = Int<uint32_t>(j, "keyInterval", 15, 1, 100000);
    r.sound = Bool(j, "sound", true);
    // Must lie between 100 and 6,553,500 and be a multiple of 100. For example, 44100 passes and
    // 22050 is rejected.
    r.sampleRate = Int<uint32_t>(j, "sampleRate", 16000, 100, 6553500);
    if (r.sampleRate % 100 != 0)
        throw ScenarioError("\"sampleRate\": a multiple of 100 Hz is expected");
    r.toneHz = Num(j, "toneHz", 440);
    // "grid" leaves r.scene at its default. Any other unknown name throws.
    const std::string scene = Str(j, "scene", "grid");
    if (scene == "drive")
        r.scene = SceneKind::Drive;
    else if (scene == "texture")
        r.scene = SceneKind::Texture;
    else if (scene != "grid")
        throw ScenarioError("\"scene\": \"grid\", \"drive\" or \"texture\" is expected");
    r.engine = Bool(j, "engine", true);
    r.crf = Int<int>(j, "crf", 26, 0, 51);
    r.bitrate = Int<uint32_t>(j, "bitrate", 0, 0, 200000);
    if (j.contains("beeps")) {
        if (!j.at("beeps").is_array())
            throw ScenarioError("\"beeps\": a list of seconds is expected");
        for (const json& b : j.at("beeps")) {
            if (!b.is_number() || b.get<double>() < 0)
                throw ScenarioError("\"beeps\": a list of seconds is expected");
            r.beeps.push_back(b.get<double>());
        }
    }
    // 0 always passes, since 0 % n == 0. With keyInterval 15, a cycle of 30 is accepted and 20 is
    // rejected. keyInterval is at least 1 here, so the modulo never divides by zero.
    r.pictureCycle = Int<uint32_t>(j, "pictureCycle", 0, 0, 1000000);
    if (r.pictureCycle % r.keyInterval != 0)
        throw ScenarioError("\"pictureCycle\": a multiple of keyInterval is expected");
    // These are set only when present, so the optionals stay empty otherwise.
    if (j.contains("identity"))
        r.identity = Int<uint32_t>(j, "identity", 0, 0, 0xFFFFFFFFll);
    if (j.contains("generation"))
        r.generation = Int<uint8_t>(j, "generation", 0, 0, 255);
    r.track = Track(j);
    if (j.contains("events")) {
        // Each event is parsed fully before its segment is checked against the recording's
        // segments, which have already been read. A segment of 2 needs at least three segments.
        for (const json& e : j.at("events")) {
            CheckKeys(e, "event", {"segment", "record", "at", "eventKind", "trigger", "flag"});
            EventMark m;
            m.segment = Int<uint32_t>(e, "segment", 0, 0, 0xFFFFFFFFll);
            m.record = Int<uint32_t>(e, "record", 0, 0, 1);
            m.at = Num(e, "at", 0);
            m.eventKind = Int<uint8_t>(e, "eventKind", 0x01, 0, 255);
            m.trigger = Int<uint16_t>(e, "trigger", 0, 0, 65535);
            m.flag = Int<uint8_t>(e, "flag", 1, 0, 255);
            if (m.segment >= r.segments.size())
                throw ScenarioError("event: \"segment\" outside the recording");
            r.events.push_back(m);
        }
    }
    return r;
}

// A missing area returns a default VideoArea with pass left empty. pass is likewise set only when
// the key is present.
VideoArea Area(const json& root, const char* key, uint8_t defaultKind)
{
    VideoArea a;
    if (!root.contains(key))
        return a;
    const json& j = root.at(key);
    CheckKeys(j, key, {"pass", "startOffset", "firstSequence", "recordings"});
    if (j.contains("pass"))
        a.pass = Int<uint32_t>(j, "pass", 1, 0, 0xFFFFFFFFll);
    a.startOffset = Int<uint32_t>(j, "startOffset", 0, 0, 0xFFFFFFFFll);
    a.firstSequence = Int<uint32_t>(j, "firstSequence", 1, 0, 0xFFFFFFFFll);
    if (j.contains("recordings"))
        for (const json& r : j.at("recordings"))
            a.recordings.push_back(Video(r, defaultKind));
    return a;
}

// Follows the same pattern as Area. Each history recording is read field by field, with the same
// readers and key checks.
HistoryArea History(const json& root)
{
    HistoryArea a;
    if (!root.contains("history"))
        return a;
    const json& j = root.at("history");
    CheckKeys(j, "history", {"pass", "startOffset", "firstSequence", "indexRecord", "recordings"});
    if (j.contains("pass"))
        a.pass = Int<uint32_t>(j, "pass", 1, 0, 0xFFFFFFFFll);
    a.startOffset = Int<uint32_t>(j, "startOffset", 0, 0, 0xFFFFFFFFll);
    a.firstSequence = Int<uint32_t>(j, "firstSequence", 1, 0, 0xFFFFFFFFll);
    a.indexRecord = Bool(j, "indexRecord", false);
    if (j.contains("recordings")) {
        for (const json& r : j.at("recordings")) {
            CheckKeys(r, "history recording", {"start", "records", "pictures", "track", "triggers", "generation"});
            HistoryRecording h;
            h.start = Time(r, "start", CivilTime{2024, 5, 1, 9, 0, 0});
            // Must lie between 1 and 100,000,000 when present.
            h.records = Int<uint32_t>(r, "records", 0, 1, 100000000);
            if (r.contains("pictures")) {
                const json& p = r.at("pictures");
                CheckKeys(p, "pictures", {"area", "recording", "firstFrame", "step"});
                PictureRef ref;
                std::string area = Str(p, "area", "continuous");
                if (area != "continuous" && area != "event")
                    throw ScenarioError("\"pictures\": area is \"continuous\" or \"event\"");
                // The area name maps to 1 for continuous and 2 for event. Any other name was
                // rejected just above.
                ref.area = area == "continuous" ? 1 : 2;
                ref.recording = Int<uint32_t>(p, "recording", 0, 0, 0xFFFFFFFFll);
                ref.firstFrame = Int<uint32_t>(p, "firstFrame", 0, 0, 0xFFFFFFFFll);
                ref.step = Int<uint32_t>(p, "step", 1, 0, 0xFFFFFFFFll);
                h.pictures = ref;
            }
            h.track = Track(r);
            if (r.contains("triggers"))
                for (const json& t : r.at("triggers")) {
                    CheckKeys(t, "trigger", {"record", "bits"});
                    h.triggers.emplace_back(Int<uint32_t>(t, "record", 0, 0, 0xFFFFFFFFll),
                                            Int<uint16_t>(t, "bits", 1, 0, 65535));
                }
            if (r.contains("generation"))
                h.generation = Int<uint8_t>(r, "generation", 0, 0, 255);
            a.recordings.push_back(h);
        }
    }
    return a;
}

}  // namespace

// The arguments (nullptr, true, true) mean no callback, exceptions enabled and comments ignored.
// Syntax errors therefore arrive as nlohmann exceptions, caught below.
std::optional<Scenario> ParseScenario(const std::string& text, std::string& error)
{
    try {
        json j = json::parse(text, nullptr, true, true);
        CheckKeys(j, "scenario", {"model", "paramCount", "sectors", "generation", "marks", "cardId", "deviceId",
                                  "formatTime", "historyClass", "header", "areas", "continuous", "event", "history",
                                  "damage", "comment"});
        Scenario s;
        s.model = Int<uint32_t>(j, "model", 30, 0, 0xFFFFFFFFll);
        s.paramCount = Int<uint8_t>(j, "paramCount", 1, 0, 1);
        // Sectors must lie between 1,000,000 and 2^40; the default is 15,523,840.
        s.sectors = Int<uint64_t>(j, "sectors", 15523840, 1000000, 1ll << 40);
        s.generation = Int<uint8_t>(j, "generation", 0, 0, 255);
        if (j.contains("marks")) {
            const json& m = j.at("marks");
            CheckKeys(m, "marks", {"continuous", "event", "history"});
            s.marks[0] = Int<uint32_t>(m, "continuous", 0, 0, 0xFFFFFFFFll);
            s.marks[1] = Int<uint32_t>(m, "event", 0, 0, 0xFFFFFFFFll);
            s.marks[2] = Int<uint32_t>(m, "history", 0, 0, 0xFFFFFFFFll);
        }
        // These are limited to 24 and 10 CP932 bytes. When absent, each becomes the conversion of
        // an empty string.
        s.cardId = Text(j, "cardId", 24);
        s.deviceId = Text(j, "deviceId", 10);
        s.formatTime = Time(j, "formatTime", CivilTime{2024, 5, 1, 9, 0, 0});
        s.historyClass = Int<uint8_t>(j, "historyClass", 0, 0, 6);
        // Any key name is accepted here. Each value only has to be an integer, with no range
        // check, and is stored under its name.
        if (j.contains("header")) {
            const json& h = j.at("header");
            if (!h.is_object())
                throw ScenarioError("\"header\": an object is expected");
            for (auto it = h.begin(); it != h.end(); ++it) {
                if (!it.value().is_number_integer())
                    throw ScenarioError("header field \"" + it.key() + "\": an integer is expected");
                s.header[it.key()] = it.value().get<int64_t>();
            }
        }
        // When the object is present, any bound not given is 0. When it is absent, s.areas stays
        // empty.
        if (j.contains("areas")) {
            const json& a = j.at("areas");
            CheckKeys(a, "areas", {"contStart", "contEnd", "eventStart", "eventEnd", "histStart", "histEnd"});
            AreaBounds b;
            b.contStart = Int<uint32_t>(a, "contStart", 0, 0, 0xFFFFFFFFll);
            b.contEnd = Int<uint32_t>(a, "contEnd", 0, 0, 0xFFFFFFFFll);
            b.eventStart = Int<uint32_t>(a, "eventStart", 0, 0, 0xFFFFFFFFll);
            b.eventEnd = Int<uint32_t>(a, "eventEnd", 0, 0, 0xFFFFFFFFll);
            b.histStart = Int<uint32_t>(a, "histStart", 0, 0, 0xFFFFFFFFll);
            b.histEnd = Int<uint32_t>(a, "histEnd", 0, 0, 0xFFFFFFFFll);
            s.areas = b;
        }
        // The two video areas differ only in the default kind passed down to each of their
        // recordings.
        s.continuous = Area(j, "continuous", 1);
        s.event = Area(j, "event", 2);
        s.history = History(j);
        // target and record are stored as text, without checking them against a list here. xor
        // defaults to 0xFF. value is set only when given, and offset is limited to 0..511.
        if (j.contains("damage")) {
            for (const json& d : j.at("damage")) {
                CheckKeys(d, "damage", {"target", "recording", "segment", "frame", "record", "sector", "offset",
                                        "xor", "value"});
                Damage x;
                x.target = Str(d, "target", "");
                x.recording = Int<uint32_t>(d, "recording", 0, 0, 0xFFFFFFFFll);
                x.segment = Int<uint32_t>(d, "segment", 0, 0, 0xFFFFFFFFll);
                x.frame = Int<uint32_t>(d, "frame", 0, 0, 0xFFFFFFFFll);
                x.record = Str(d, "record", "");
                x.sector = Int<uint64_t>(d, "sector", 0, 0, 1ll << 40);
                x.offset = Int<uint32_t>(d, "offset", 0, 0, 511);
                x.xorValue = Int<uint8_t>(d, "xor", 0xFF, 0, 255);
                if (d.contains("value"))
                    x.value = Int<uint8_t>(d, "value", 0, 0, 255);
                s.damage.push_back(x);
            }
        }
        return s;
    } catch (const ScenarioError& e) {
        error = e.what();
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

}  // namespace corvid::mkcard
