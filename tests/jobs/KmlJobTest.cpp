/*
 * Runs CKmlConvertJob on recordings opened through the export test fixture and checks the written
 * file. The checks cover the UTF-8 byte order mark, the head texts, points at every tenth frame
 * and a route through every fix. A cancel or card removal must leave no file. A Python script
 * reads the output with ElementTree so the counts come from a real XML parse, and xmllint checks
 * that the file is well formed.
 */
#include "jobs/JobContext.h"
#include "jobs/KmlConvert.h"

#include <gtest/gtest.h>

#include "ExportJobFixture.h"
#include "platform/MessageQueue.h"

using namespace corvid;
using namespace corvid::test;

namespace {

// Counts of the document as Python's XML parser reads it: points, the route's
// coordinate tuples, icon references.
std::string XmlSummary(const std::filesystem::path& file) {
    // The script prints five fields: placemarks in the folder named ポイント, LineString coordinate
    // elements, tuples in the first of them, icon file names joined by commas, and the first
    // tuple, or "-" when there is none.
    const std::string script =
        "import sys,xml.etree.ElementTree as E\n"
        "ns={'k':'http://earth.google.com/kml/2.1'}\n"
        "r=E.parse(sys.argv[1]).getroot()\n"
        "f=r.findall('k:Document/k:Folder',ns)\n"
        "pts=[p for x in f if x.find('k:name',ns).text=='ポイント' for p in x.findall('k:Placemark',ns)]\n"
        "ls=r.findall('.//k:LineString/k:coordinates',ns)\n"
        "c=ls[0].text.split() if ls else []\n"
        "h=[p.find('.//k:href',ns).text.rsplit('/',1)[1] for p in pts]\n"
        "print(len(pts),len(ls),len(c),','.join(h),c[0] if c else '-')\n";
    const auto py = file.parent_path() / "summary.py";
    // The script is written into the fresh output directory, which the test removes at the end.
    std::ofstream(py) << script;
    const CommandResult r = RunCommand("python3 '" + py.string() + "' '" + file.string() + "'");
    // On a nonzero exit the parser's error text becomes the result, so a failed parse shows up in
    // the equality message.
    return r.status == 0 ? r.out : "error: " + r.err;
}

} // namespace

TEST(KmlJob, PointsEveryNthFixAndTheRouteThroughAll)
{
    CViewerSession session;
    ASSERT_TRUE(OpenExportRecording(session, 2));
    ASSERT_EQ(session.params.frameCount, 26u);
    const auto dir = FreshDir("kml");
    KmlSettings s;
    s.folder = dir.string();
    s.fileName = "track";
    s.colour = 0x0000FF;
    MessageQueue queue, window;
    JobContext context(queue, window, 7);
    CKmlConvertJob job(session, nullptr, s);
    EXPECT_EQ(job.Run(context), 0);
    const auto file = dir / "track.kml";
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 3u);
    // EF BB BF is the UTF-8 byte order mark, skipped before the text checks.
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xBB);
    EXPECT_EQ(bytes[2], 0xBF);
    const std::string text(bytes.begin() + 3, bytes.end());
    EXPECT_NE(text.find("<Document><name>2024年 05月 05日(日)</name>"), std::string::npos);
    // The default width 5 and the alpha byte 0x64 come from the settings' defaults; only the
    // colour is set here.
    EXPECT_NE(text.find("<color>640000FF</color><width>5</width>"), std::string::npos);
    // Frames 0, 10 and 20 as points, every frame on the route, the first icon alone "_1".
    // The first route point is frame 0's WGS 84 position (the card holds the Tokyo datum).
    KmlFrame first;
    ASSERT_TRUE(ReadKmlFrame(session, 0, first));
    EXPECT_TRUE(first.fix);
    EXPECT_NEAR(first.point.longitude, 135.0, 0.01);
    EXPECT_NEAR(first.point.latitude, 35.0, 0.01);
    std::string coordinate = KmlRouteCoordinate(first.point.longitude, first.point.latitude);
    // Python's split drops whitespace, so the route tuple's trailing space is removed before
    // comparing.
    coordinate.pop_back();
    // 26 frames give 26 route tuples and 3 points; only the first point uses the _1 icon.
    EXPECT_EQ(XmlSummary(file), "3 1 26 arrow_r_1.png,arrow_r_2.png,arrow_r_2.png " + coordinate + "\n");
    EXPECT_EQ(job.pointsWritten, 3u);
    EXPECT_EQ(RunCommand("xmllint --noout '" + file.string() + "'").status, 0);
    std::filesystem::remove_all(dir);
}

TEST(KmlJob, NoFixGivesAnEmptyPointsFolderAndAnEmptyRoute)
{
    CViewerSession session;
    ASSERT_TRUE(OpenExportRecording(session, 1));
    const auto dir = FreshDir("kml-nofix");
    KmlSettings s;
    s.folder = dir.string();
    s.fileName = "none";
    MessageQueue queue, window;
    JobContext context(queue, window, 7);
    CKmlConvertJob job(session, nullptr, s);
    EXPECT_EQ(job.Run(context), 0);
    // "0 1 0  -" means no points, one LineString with no tuples, an empty icon list (hence the two
    // spaces) and "-" for the missing first tuple.
    EXPECT_EQ(XmlSummary(dir / "none.kml"), "0 1 0  -\n");
    const std::string text = ReadWhole(dir / "none.kml");
    EXPECT_NE(text.find("<coordinates>\n</coordinates>"), std::string::npos);
    // No colour is set here, so the default colour 0 gives 64000000.
    EXPECT_NE(text.find("<color>64000000</color>"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(KmlJob, CancelAndCardRemovalLeaveNoFile)
{
    for (const uint32_t message : {WM_JOB_CANCEL, WM_CARD_REMOVED}) {
        CViewerSession session;
        ASSERT_TRUE(OpenExportRecording(session, 2));
        const auto dir = FreshDir("kml-cancel");
        KmlSettings s;
        s.folder = dir.string();
        s.fileName = "gone";
        MessageQueue queue, window;
        queue.Post({WM_JOB_PROGRESS, 0, 0}); // taken at frame 0 and ignored
        queue.Post({message, 0, 0});         // taken at frame 1
        JobContext context(queue, window, 7);
        CKmlConvertJob job(session, nullptr, s);
        // Each stop code is returned as the job's result, and although one point was written, no
        // file remains at the target path.
        EXPECT_EQ(job.Run(context), message == WM_JOB_CANCEL ? kCancelled : kCardRemoved);
        EXPECT_FALSE(std::filesystem::exists(dir / "gone.kml"));
        EXPECT_EQ(job.pointsWritten, 1u);   // it had begun writing
        std::filesystem::remove_all(dir);
    }
}
