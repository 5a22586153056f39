/*
 * Converts a sphere camera's view to and from the 86-byte record and keeps it in a file under the
 * user's configuration folder. Floats are stored as their raw bit patterns in unsigned fields, so
 * each value is written bit for bit. Loading reads the file and hands the bytes to ApplyViewState,
 * which checks every value before it touches the camera. Saving builds the record and writes it
 * whole.
 */
#include "playback/ViewState.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvid {

namespace {

// These are bit copies, not numeric conversions, so a stored NaN is caught only by
// ApplyViewState's finiteness check.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Float(const CUnitTypeUInt& u) { return std::bit_cast<float>(u.Get()); }

} // namespace

CViewStateRecord ViewStateRecordOf(const CSphereCamera& camera) {
    CViewStateRecord r;
    // IsValid compares this length when the record is read back, so a record with any other value
    // is refused.
    r.length.Set(kViewStateRecordSize);
    r.zoom.Set(Bits(camera.zoom));
    r.roll.Set(Bits(camera.roll));
    for (int i = 0; i < 16; ++i) r.basis[i].Set(Bits(camera.basis[i]));
    r.positionXY[0].Set(Bits(camera.position.x));
    r.positionXY[1].Set(Bits(camera.position.y));
    r.positionZ.Set(Bits(camera.position.z));
    r.flags.Set(uint8_t((camera.mirrored ? kViewStateMirrored : 0) |
                        (camera.upsideDown ? kViewStateUpsideDown : 0)));
    return r;
}

std::vector<uint8_t> SerializeViewState(const CSphereCamera& camera) {
    std::vector<uint8_t> bytes(kViewStateRecordSize, 0);
    ViewStateRecordOf(camera).WriteTo(bytes, 0);
    return bytes;
}

bool ApplyViewState(std::span<const uint8_t> bytes, CSphereCamera& camera) {
    CViewStateRecord r;
    if (!r.Parse(bytes)) return false;

    float zoom = Float(r.zoom), roll = Float(r.roll);
    Mat4 basis;
    for (int i = 0; i < 16; ++i) basis[i] = Float(r.basis[i]);
    Vec3 position{Float(r.positionXY[0]), Float(r.positionXY[1]), Float(r.positionZ)};

    bool finite = std::isfinite(zoom) && std::isfinite(roll) && std::isfinite(position.x) &&
                  std::isfinite(position.y) && std::isfinite(position.z);
    for (float f : basis) finite = finite && std::isfinite(f);
    // Every value is checked before the first assignment, so a rejected record leaves the camera
    // unchanged. A position shorter than 1e-3 counts as the centre.
    if (!finite || Length(position) < 1e-3f) return false;

    camera.zoom = std::fmin(std::fmax(zoom, kMinZoom), kMaxZoom);
    camera.roll = roll;
    camera.basis = basis;
    camera.position = position;
    // The flags can only switch mirror and upside down on; a clear bit keeps the camera's current
    // setting.
    if (r.flags.Get() & kViewStateMirrored) camera.mirrored = true;
    if (r.flags.Get() & kViewStateUpsideDown) camera.upsideDown = true;
    return true;
}

std::string ViewStateFilePath() {
    std::filesystem::path base;
    // An unset or empty variable moves on to the next choice, and the last choice is the working
    // folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".";
    }
    return (base / "Orvane" / "Corvid Mono" / "pcdv.dat").string();
}

bool LoadViewState(const std::string& path, CSphereCamera& camera) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes(kViewStateRecordSize, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // The buffer is trimmed to what was read, so a short file hands fewer than 86 bytes to the
    // parser; bytes past the record are never read.
    bytes.resize(size_t(in.gcount()));
    return ApplyViewState(bytes, camera);
}

bool SaveViewState(const std::string& path, const CSphereCamera& camera) {
    std::error_code ec;
    std::filesystem::path p(path);
    // A failure to create the folder is not reported here; it shows up when the open below fails.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<uint8_t> bytes = SerializeViewState(camera);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace corvid
