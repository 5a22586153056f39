/*
 * Reads a card's partition table and recorder headers and reports them. The card device is opened
 * as a drive, LoadHeader fills a CardHeaderState, and that state becomes an ordered JSON object of
 * nested sections. The object is either dumped as indented JSON or flattened into aligned
 * key/value rows. A section appears only when the load got far enough to fill it. A failed load
 * still prints what was read, then exits with 1.
 */
#include "cli/InfoCommand.h"

#include "cli/CommandHelp.h"
#include "platform/DeviceDoor.h"
#include "cli/Messages.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/CardDevice.h"
#include "cli/ModelName.h"
#include "platform/TextEncoding.h"
#include "record/TimeText.h"
#include "recording/CardHeaderState.h"
#include "recording/HeaderChecksum.h"
#include "recording/HeaderLoader.h"

namespace corvid::cli {
namespace {

using nlohmann::ordered_json;

// These unwrap the record's unit fields into JSON numbers; text fields are converted from CP932 to
// UTF-8 so that the JSON output stays valid UTF-8.
ordered_json Num(const CUnitTypeByte& u) { return u.Get(); }
ordered_json Num(const CUnitTypeUShort& u) { return u.Get(); }
ordered_json Num(const CUnitTypeUInt& u) { return u.Get(); }
ordered_json Text(const CUnitTypeString& u) { return Cp932ToUtf8(u.GetText()); }

// The video parameters that the settings block and the parameter records share.
template <class R> void AddVideoParams(ordered_json& j, const R& r) {
    j["settingsKind"] = Num(r.settingsKind);
    j["contResolution"] = Num(r.contResolution);
    j["contBitrate"] = Num(r.contBitrate);
    j["contRateUnit"] = Num(r.contRateUnit);
    j["contRate"] = Num(r.contRate);
    j["preResolution"] = Num(r.preResolution);
    j["preBitrate"] = Num(r.preBitrate);
    j["preRateUnit"] = Num(r.preRateUnit);
    j["preRate"] = Num(r.preRate);
    j["preFrames"] = Num(r.preFrames);
    j["postResolution"] = Num(r.postResolution);
    j["postBitrate"] = Num(r.postBitrate);
    j["postRateUnit"] = Num(r.postRateUnit);
    j["postRate"] = Num(r.postRate);
    j["postFrames"] = Num(r.postFrames);
}

ordered_json SettingsJson(const CRecordSettings& s) {
    ordered_json j;
    AddVideoParams(j, s);
    j["overwriteCont"] = Num(s.overwriteCont);
    j["overwriteEvent"] = Num(s.overwriteEvent);
    j["overwriteHist"] = Num(s.overwriteHist);
    j["recordMode"] = Num(s.recordMode);
    j["audio"] = Num(s.audio);
    j["sensorFlags"] = Num(s.sensorFlags);
    j["sensForm"] = Num(s.sensForm);
    j["sensImpact"] = Num(s.sensImpact);
    j["sensStartBrake"] = Num(s.sensStartBrake);
    j["sensSteering"] = Num(s.sensSteering);
    j["beep"] = Num(s.beep);
    j["batteryFlags"] = Num(s.batteryFlags);
    j["carPulseType"] = Num(s.carPulseType);
    j["cardId"] = Text(s.cardId);
    return j;
}

ordered_json HeaderJson(const CCardHeader& h) {
    ordered_json j;
    j["generation"] = Num(h.generation);
    j["formatMagic"] = Text(h.formatMagic);
    j["checksum"] = Num(h.checksum);
    j["paramCount"] = Num(h.paramCount);
    j["passwordSet"] = Num(h.passwordSet);
    j["passwordCode"] = Num(h.passwordCode);
    j["historyIntervalUnit"] = Num(h.historyIntervalUnit);
    j["historyInterval"] = Num(h.historyInterval);
    j["batteryMode"] = Num(h.batteryMode);
    j["offTimerMinutes"] = Num(h.offTimerMinutes);
    j["settingSource"] = Num(h.settingSource);
    j["sensSuddenStart"] = Num(h.sensSuddenStart);
    j["sensSuddenBrake"] = Num(h.sensSuddenBrake);
    j["contStart"] = Num(h.contStart);
    j["contEnd"] = Num(h.contEnd);
    j["eventStart"] = Num(h.eventStart);
    j["eventEnd"] = Num(h.eventEnd);
    j["histStart"] = Num(h.histStart);
    j["histEnd"] = Num(h.histEnd);
    // The stored format time is printed as slash-form text instead of as raw fields.
    j["formatTime"] = FormatTime(h.formatTime.ToTime(), TimeForm::Slash);
    j["modelCode"] = Num(h.modelCode);
    j["contMark"] = Num(h.contMark);
    j["eventMark"] = Num(h.eventMark);
    j["histMark"] = Num(h.histMark);
    j["formatMagic2"] = Text(h.formatMagic2);
    j["generation2"] = Num(h.generation2);
    // historyClass is assigned directly, not unwrapped through Num.
    j["historyClass"] = h.historyClass;
    j["settings"] = SettingsJson(h.settings);
    return j;
}

ordered_json ParamsJson(const CRecordParams& p) {
    ordered_json j;
    AddVideoParams(j, p);
    return j;
}

// Lists the four primary MBR entries and skips those with no sectors. The index is 1-based, so
// when entries 0 and 2 are used the array holds indices 1 and 3.
ordered_json PartitionsJson(const CardHeaderState& st) {
    ordered_json parts = ordered_json::array();
    for (int i = 0; i < 4; ++i) {
        const CPartitionEntry& e = st.mbr.entries[i];
        if (e.sectorCount.GetValue() == 0) continue;
        ordered_json p;
        p["index"] = i + 1;
        p["type"] = e.type.GetValue();
        p["firstSector"] = e.firstSector.GetValue();
        p["sectorCount"] = e.sectorCount.GetValue();
        parts.push_back(std::move(p));
    }
    return parts;
}

// Adds the computed checksums of both headers and of every parameter record, then keeps the low 16
// bits to match the stored value: a total of 0x12345 reports 0x2345.
uint16_t ComputedSum(const CardHeaderState& st) {
    unsigned sum = st.header1.computedChecksum + st.header2.computedChecksum;
    for (const auto& p : st.params1) sum += p.computedChecksum;
    for (const auto& p : st.params2) sum += p.computedChecksum;
    return uint16_t(sum);
}

// Flattens a JSON object into "a.b.c  value" lines for the table form.
void PrintTable(const ordered_json& j, const std::string& prefix, std::vector<std::pair<std::string, std::string>>& rows) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object()) {
            PrintTable(*it, key, rows);
        } else if (it->is_array()) {
            for (size_t i = 0; i < it->size(); ++i) {
                const ordered_json& el = (*it)[i];
                std::string k = key + "[" + std::to_string(i) + "]";
                if (el.is_object()) PrintTable(el, k, rows);
                else rows.emplace_back(k, el.dump());
            }
        } else if (it->is_string()) {
            rows.emplace_back(key, it->get<std::string>());
        } else {
            rows.emplace_back(key, it->dump());
        }
    }
}

} // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::string source;
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json") json = true;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, Tr("corvid %s: unknown option '%s'\n"), "info", a.c_str());
            return UsageError("info");
        } else if (source.empty()) source = a;
        else {
            // A second source is refused with exit 2, the same status as a usage error.
            std::fprintf(stderr, Tr("corvid %s: more than one source given\n"), "info");
            return 2;
        }
    }
    if (source.empty()) {
        return UsageError("info");
    }

    CCardDevice device;
    // Marked as a drive before Open is called.
    device.isDrive = true;
    if (!device.Open(source)) {
        std::fprintf(stderr, Tr("corvid %s: %s: cannot open the card source\n"), "info", source.c_str());
        // The device's error code is turned into text only when one was recorded.
        if (device.LastError() != 0)
            std::fprintf(stderr, "corvid %s: %s\n", "info", CardAccessFailureText(device.LastError()).c_str());
        return 1;
    }
    CardHeaderState state;
    const uint8_t result = LoadHeader(device, state);
    // The device is closed right after loading; the size fields printed below are read from it
    // afterwards.
    device.Close();

    ordered_json out;
    out["result"] = result;
    out["source"] = source;
    out["diskSizeBytes"] = device.DiskSize;
    out["sectorCount"] = device.SectorCount;
    // Partitions are shown only when the MBR was read and valid; the errors of opening or reading
    // the MBR leave them out.
    const bool haveMbr = state.loadError != HeaderLoadError::NotOpen &&
                         state.loadError != HeaderLoadError::MbrUnreadable &&
                         state.loadError != HeaderLoadError::InvalidMbr;
    if (haveMbr) out["partitions"] = PartitionsJson(state);
    // Headers are shown on success and also when only the checksum failed, so a card with a
    // mismatch can still be inspected; "ok" is then false.
    const bool haveHeaders = result == 0 || state.loadError == HeaderLoadError::ChecksumMismatch;
    if (haveHeaders) {
        // The first and last header sectors and the parameter count, under short keys.
        out["S"] = state.firstHeaderSector;
        out["L"] = state.lastHeaderSector;
        out["N"] = state.paramCount;
        const uint32_t model = state.header1.modelCode.Get();
        out["model"] = model;
        out["modelName"] = ModelName(model);
        ordered_json checksum;
        checksum["stored"] = state.header1.checksum.Get();
        // Set beside the stored checksum of the first header for comparison.
        checksum["computed"] = ComputedSum(state);
        checksum["ok"] = state.loadError != HeaderLoadError::ChecksumMismatch;
        out["checksum"] = checksum;
        out["header1"] = HeaderJson(state.header1);
        out["header2"] = HeaderJson(state.header2);
        ordered_json p1 = ordered_json::array(), p2 = ordered_json::array();
        for (const auto& p : state.params1) p1.push_back(ParamsJson(p));
        for (const auto& p : state.params2) p2.push_back(ParamsJson(p));
        out["params1"] = p1;
        out["params2"] = p2;
    }
    // Any failure adds its text to the output object as well as to stderr.
    if (result != 0) out["error"] = HeaderLoadErrorText(state);

    if (json) {
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::vector<std::pair<std::string, std::string>> rows;
        PrintTable(out, "", rows);
        // The key column is padded to the longest key so that the values line up.
        size_t width = 0;
        for (const auto& r : rows) width = std::max(width, r.first.size());
        for (const auto& r : rows)
            std::printf("%-*s  %s\n", int(width), r.first.c_str(), r.second.c_str());
    }
    // The stdout output comes first even for a failed load; the failure is then reported on stderr
    // with exit 1.
    if (result != 0) {
        std::fprintf(stderr, Tr("corvid info: %s: not a readable recorder card: %s\n"), source.c_str(),
                     HeaderLoadErrorText(state).c_str());
        return 1;
    }
    return 0;
}

} // namespace corvid::cli
