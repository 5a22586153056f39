/*
 * Tests saving and loading the camera's view as an 86-byte record, with XDG_CONFIG_HOME pointed at
 * a per-process temporary folder so that ViewStateFilePath resolves inside it. A renderer that has
 * been zoomed, mirrored, flipped and dragged supplies a camera that differs from the default. Its
 * record is checked field by field, written to the file and read back, and then truncated or
 * corrupted to show that a rejected file leaves the current view in place. Other cases cover zoom
 * clamping, a missing file, a centred camera and a path that cannot be written.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "playback/SphereRenderer.h"
#include "playback/ViewState.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

class ViewStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and remove_all clears anything left
        // by an earlier run with the same id.
        dir_ = fs::temp_directory_path() / ("corvid-viewstate-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // Whether the variable existed is kept apart from its value, so TearDown can unset it
        // again rather than leave it set to an empty string.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }
    // The parent folders are created first because a fresh temporary folder lacks them. The raw
    // bytes are written without going through SerializeViewState, so damaged records reach the
    // loader unchanged.
    void WriteFile(const std::vector<uint8_t>& bytes) {
        fs::create_directories(fs::path(ViewStateFilePath()).parent_path());
        std::ofstream(ViewStateFilePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path dir_;
    std::string old_;
    bool hadOld_ = false;
};

// Reads four bytes little-endian into a float's bit pattern. For example, bytes 00 00 80 3F give
// 0x3F800000, which is 1.0f.
float FloatAt(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v = uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
    return std::bit_cast<float>(v);
}

// A renderer whose view was zoomed, mirrored, turned upside down and dragged.
struct Turned : CSphereRenderer {
    Turned() {
        LoadPicture(2560, 1280);
        ZoomIn();
        ToggleMirror();
        ToggleUpsideDown();
        Camera().drag = DragPoints{0, 0, 37, 90};
        UpdateView();
    }
};

TEST_F(ViewStateFile, PathIsBelowTheConfigFolder) {
    // The path is derived from XDG_CONFIG_HOME, so with the fixture's redirection it lies below
    // dir_.
    EXPECT_EQ(fs::path(ViewStateFilePath()), dir_ / "Orvane" / "Corvid Mono" / "pcdv.dat");
}

TEST_F(ViewStateFile, RecordLayout) {
    Turned r;
    const CSphereCamera& c = r.Camera();
    std::vector<uint8_t> b = SerializeViewState(c);
    // Layout: 1 length byte, 4 for zoom, 4 for roll, 64 for the 16 basis floats, 12 for the
    // position and 1 flags byte, which is 1+4+4+64+12+1 = 86. The floats start at offsets 1, 5, 9,
    // 73, 77 and 81, and the flags are at 85.
    ASSERT_EQ(b.size(), 86u);
    EXPECT_EQ(b[0], 86);
    EXPECT_EQ(FloatAt(b, 1), c.zoom);
    EXPECT_EQ(FloatAt(b, 5), c.roll);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(FloatAt(b, 9 + 4 * i), c.basis[i]) << i;
    EXPECT_EQ(FloatAt(b, 73), c.position.x);
    EXPECT_EQ(FloatAt(b, 77), c.position.y);
    EXPECT_EQ(FloatAt(b, 81), c.position.z);
    EXPECT_EQ(b[85], 3);   // mirrored + upside down
}

TEST_F(ViewStateFile, RoundTripThroughTheFile) {
    Turned saved;
    ASSERT_TRUE(saved.SaveViewState(ViewStateFilePath()));
    EXPECT_EQ(fs::file_size(ViewStateFilePath()), 86u);

    CSphereRenderer loaded;
    loaded.LoadPicture(2560, 1280);
    // The unmirrored mesh is copied before loading, so vertex 200's x can be compared for a sign
    // flip afterwards.
    const SphereMesh plain = loaded.Mesh();
    ASSERT_TRUE(loaded.LoadViewState(ViewStateFilePath()));
    const CSphereCamera& a = saved.Camera();
    const CSphereCamera& b = loaded.Camera();
    EXPECT_EQ(b.zoom, a.zoom);
    EXPECT_EQ(b.roll, a.roll);
    EXPECT_EQ(b.basis, a.basis);
    EXPECT_EQ(b.position.x, a.position.x);
    EXPECT_EQ(b.position.y, a.position.y);
    EXPECT_EQ(b.position.z, a.position.z);
    EXPECT_TRUE(b.mirrored);
    EXPECT_TRUE(b.upsideDown);
    // The mirror flag reached the mesh.
    EXPECT_EQ(loaded.Mesh().leftBody[200].x, -plain.leftBody[200].x);
}

// The record's flags are both clear, yet the camera's set flags survive, so loading only sets
// flags and never clears them.
TEST_F(ViewStateFile, ClearFlagsLeaveTheCurrentValues) {
    CSphereCamera plain;
    WriteFile(SerializeViewState(plain));
    CSphereCamera c;
    c.mirrored = true;
    c.upsideDown = true;
    ASSERT_TRUE(LoadViewState(ViewStateFilePath(), c));
    EXPECT_TRUE(c.mirrored);
    EXPECT_TRUE(c.upsideDown);
}

// Describes one corrupted file. A float value is written at offset, or else a byte if offset lies
// inside the record, and then the record is cut to size bytes. An offset of 99 lies past the 86
// bytes, so it changes nothing and leaves only the truncation.
struct Damage {
    const char* name;
    size_t size;          // bytes kept
    size_t offset;        // byte or float to change
    bool isFloat;
    float value;
    uint8_t byte;
};

class ViewStateDamaged : public ViewStateFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(ViewStateDamaged, FallsBackToTheCurrentView) {
    const Damage d = GetParam();
    Turned saved;
    std::vector<uint8_t> bytes = SerializeViewState(saved.Camera());
    // The change is made before the resize, so a truncated case loses it together with the cut
    // bytes.
    if (d.isFloat) {
        uint32_t v = std::bit_cast<uint32_t>(d.value);
        for (int i = 0; i < 4; ++i) bytes[d.offset + i] = uint8_t(v >> (8 * i));
    } else if (d.offset < bytes.size()) {
        bytes[d.offset] = d.byte;
    }
    bytes.resize(d.size);
    WriteFile(bytes);

    CSphereRenderer r;
    // The expected values are the camera state this LoadPicture leaves, so a rejected file must
    // not alter any of it.
    r.LoadPicture(1920, 1080);
    EXPECT_FALSE(r.LoadViewState(ViewStateFilePath()));
    EXPECT_FLOAT_EQ(r.Camera().zoom, 1.2f);
    EXPECT_FLOAT_EQ(r.Camera().roll, 0.0f);
    EXPECT_FLOAT_EQ(r.Camera().position.y, -0.9999640f);
    EXPECT_FALSE(r.Camera().mirrored);
    EXPECT_EQ(r.ViewStateFlags(), kViewZoomedIn);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Cases: an empty file, a length byte alone, 85 bytes, a length byte of 85 or 0 on a full record,
// a NaN zoom, an infinite roll, a NaN at 29 (basis float 5, since (29-9)/4 = 5) and a NaN position
// z at 81.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewStateDamaged,
    ::testing::Values(Damage{"empty", 0, 99, false, 0, 0}, Damage{"lengthOnly", 1, 99, false, 0, 0},
                      Damage{"short85", 85, 99, false, 0, 0}, Damage{"wrongLength", 86, 0, false, 0, 85},
                      Damage{"zeroLength", 86, 0, false, 0, 0}, Damage{"nanZoom", 86, 1, true, kNaN, 0},
                      Damage{"infRoll", 86, 5, true, kInf, 0}, Damage{"nanBasis", 86, 29, true, kNaN, 0},
                      Damage{"nanPosition", 86, 81, true, kNaN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file and a record whose position is the origin both make LoadViewState return false,
// and the zoom stays 2.0.
TEST_F(ViewStateFile, MissingFileAndCentredCameraChangeNothing) {
    CSphereCamera c;
    c.zoom = 2.0f;
    EXPECT_FALSE(LoadViewState(ViewStateFilePath(), c));
    CSphereCamera centred;
    centred.position = Vec3{0, 0, 0};
    WriteFile(SerializeViewState(centred));
    EXPECT_FALSE(LoadViewState(ViewStateFilePath(), c));
    EXPECT_EQ(c.zoom, 2.0f);
}

// A zoom outside the range still loads and returns true, but it is clamped: 50 becomes kMaxZoom
// and -1 becomes kMinZoom.
TEST_F(ViewStateFile, ZoomOutsideTheRangeIsHeld) {
    CSphereCamera wide;
    wide.zoom = 50.0f;
    WriteFile(SerializeViewState(wide));
    CSphereCamera c;
    ASSERT_TRUE(LoadViewState(ViewStateFilePath(), c));
    EXPECT_FLOAT_EQ(c.zoom, kMaxZoom);
    CSphereCamera narrow;
    narrow.zoom = -1.0f;
    WriteFile(SerializeViewState(narrow));
    ASSERT_TRUE(LoadViewState(ViewStateFilePath(), c));
    EXPECT_FLOAT_EQ(c.zoom, kMinZoom);
}

TEST_F(ViewStateFile, UnwritableFileIsReported) {
    // A folder where the file should be cannot be opened for writing.
    fs::create_directories(ViewStateFilePath());
    CSphereCamera c;
    EXPECT_FALSE(SaveViewState(ViewStateFilePath(), c));
}

} // namespace
} // namespace corvid
