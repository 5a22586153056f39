// The log conversion job (kind 7, "ログデータ変換"): the GPS track of the open
// recording as a KML document (UTF-8 with a byte-order mark): points every n-th
// frame with a fix, and the route through every fix.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/Job.h"
#include "jobs/KmlDocument.h"
#include "tools/UserPrompt.h"

namespace corvid {

class CViewerSession;

inline constexpr const char* kKmlCaption = "ログデータ変換";

struct KmlSettings {
    std::string folder;
    std::string fileName;         // the file is folder + "/" + name + ".kml"
    bool points = true;
    bool route = true;
    int density = 10;             // a point every n-th frame (1..31)
    int width = 5;                // line width (1..11)
    uint32_t transparency = 100;  // 0..255
    uint32_t colour = 0;          // 0x00BBGGRR
    std::string routeName;        // empty: from the first frame's time
    std::string iconHost = kKmlIconHost;
};

// The values of frame i the document needs.
struct KmlFrame {
    bool fix = false;
    KmlPoint point;
};

// Frame i of the session's open recording (continuous, event or history). False
// when the frame cannot be read.
bool ReadKmlFrame(CViewerSession& session, uint32_t i, KmlFrame& out);

// Whether the typed values may be used: density 1..31, width 1..11, transparency
// 0..255 ("有効な数値を入力してください。" otherwise).
bool KmlValuesValid(int density, int width, int transparency);

class CKmlConvertJob : public IJob {
public:
    CKmlConvertJob(CViewerSession& session, IUserPrompt* prompt, KmlSettings settings);

    // The document's path.
    std::string Path() const;
    // Writes the document; on any result but 0 the file is removed again.
    uint8_t Run(JobContext& context) override;

    // Results.
    uint8_t result = 0;
    uint32_t pointsWritten = 0;
    uint32_t routeCoordinates = 0;

private:
    uint8_t Write(JobContext& context);
    void Tell(const char* text);

    CViewerSession& session_;
    IUserPrompt* prompt_;
    KmlSettings settings_;
};

} // namespace corvid
