// The map and the history search in the window. The map runs in a real embedded
// browser against a loopback tile server (generated PNG tiles): it centres on the
// frame's position, its requests name the program, a second run is served from the
// disk cache (tiles are kept a week whatever the server's expiry), the route is drawn
// and a click on it moves the player, and an offline start shows the picture 1062.
// The search runs through its controls and the progress window and lists the
// scenario's stops; a click on a hit moves the player there.
#include "app/CorvidDuoDlg.h"
#include "app/MapRules.h"
#include "ui/MapView.h"
#include "ui/TileFetcher.h"
#include "ui/UserNotice.h"
#include "TileServer.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QNetworkDiskCache>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// A history recording of 20 one-second records: 30 km/h, a stop at record 6, 20 km/h
// from record 10, a stop at record 15; X jumps to 0.8 G at record 8. The track runs
// north-east from (35.680, 139.760). A continuous recording gives the pictures.
const char* kScenario = R"({
  "model": 30, "cardId": "CARD-M", "deviceId": "K22-0011",
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [50], "rate": 5, "keyInterval": 10,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 45, "acc": [0, 0, 1000]}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 20,
     "pictures": {"area": "continuous", "recording": 0, "firstFrame": 0, "step": 5},
     "track": [
       {"t": 0, "lat": 35.680, "lon": 139.760, "speed": 30, "acc": [0, 0, 1000]},
       {"t": 5, "lat": 35.681, "lon": 139.761, "speed": 30, "acc": [0, 0, 1000]},
       {"t": 6, "lat": 35.681, "lon": 139.761, "speed": 0, "acc": [0, 0, 1000]},
       {"t": 7, "lat": 35.681, "lon": 139.761, "speed": 0, "acc": [0, 0, 1000]},
       {"t": 8, "lat": 35.681, "lon": 139.761, "speed": 0, "acc": [800, 0, 1000]},
       {"t": 9, "lat": 35.681, "lon": 139.761, "speed": 0, "acc": [0, 0, 1000]},
       {"t": 10, "lat": 35.682, "lon": 139.762, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 14, "lat": 35.685, "lon": 139.765, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 15, "lat": 35.685, "lon": 139.765, "speed": 0, "acc": [0, 0, 1000]}]}]}
})";

using test::WaitFor;

// How long the window may take here before a wait fails.
constexpr int kWaitMs = 20000;

// Runs a script in the page and waits for its result.
QVariant RunScript(QWebEngineView* view, const QString& script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; }, 10000);
    return result;
}

class MapSearchWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { card.Build(kScenario, "map-search-window"); }
    static void TearDownTestSuite() { card.Remove(); }
    void SetUp() override
    {
        dir = test::WindowFolders("map");
        fs::create_directories(dir / "cache");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir / "cache").string()));
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }
    void TearDown() override
    {
        window.reset();
        std::error_code ec; // the browser may still be tidying its own files
        fs::remove_all(dir, ec);
    }

    void WriteSettings(const QString& checkHost)
    {
        std::ofstream((dir / "config" / "pcsw.ini").string())
            << "[GMPV]\t1\n[MapT]\t" << tiles.Base().toStdString() << "/{z}/{x}/{y}.png\n[MapC]\t"
            << checkHost.toStdString() << "\n";
    }

    void Open()
    {
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        window->InitDialog();
        window->SetSoundSink(nullptr);
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->InternetChecksRunning() == 0; }, kWaitMs));
        window->OpenPath(card.String());
        ASSERT_TRUE(window->State().sourceOpen);
        ASSERT_TRUE(WaitFor([&] { return window->InternetChecksRunning() == 0; }, kWaitMs));
    }

    void Start(uint8_t kind)
    {
        std::string error;
        ASSERT_TRUE(window->StartAt(kind, 0, 0, false, error)) << error;
        ASSERT_TRUE(WaitFor([&] { return window->Shown().loaded; }, kWaitMs));
    }

    QVariantList Centre()
    {
        return RunScript(window->MapView()->View(), QStringLiteral("map ? [map.getCenter().lat, map.getCenter().lng] : null"))
            .toList();
    }

    static inline test::SuiteCard card;
    fs::path dir;
    test::TileServer tiles;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};


TEST_F(MapSearchWindowTest, AVideoRecordingsRouteGrowsFromTheIndexingAndReachesThePage)
{
    WriteSettings(tiles.Base().mid(7));
    Open();
    Start(kKindContinuous);
    // Every one of the 50 frames gets its point from the frame table as the background
    // indexing fills it, with the position the frame's texts show.
    ASSERT_EQ(window->Route().size(), 50u);
    ASSERT_TRUE(WaitFor([&] {
        const auto& r = window->Route();
        return std::all_of(r.begin(), r.end(), [](const RoutePoint& p) { return p.fix; });
    }, kWaitMs));
    ASSERT_TRUE(window->Shown().info.gpsValid);
    for (uint32_t f : {0u, 25u, 49u}) {
        EXPECT_EQ(window->Route()[f].frame, f);
        EXPECT_NEAR(window->Route()[f].latitude, window->Shown().info.latitude, 1e-9) << f;
        EXPECT_NEAR(window->Route()[f].longitude, window->Shown().info.longitude, 1e-9) << f;
        EXPECT_NEAR(window->Route()[f].speed, 30.0, 0.05) << f;   // the scenario's speed
    }
    ASSERT_TRUE(WaitFor([&] { return window->MapView()->MapPageLoaded(); }, kWaitMs));
    EXPECT_TRUE(window->Control(1061)->isVisible());
    ASSERT_TRUE(WaitFor([&] {
        return RunScript(window->MapView()->View(), QStringLiteral("routePoints.length")).toInt() == 50;
    }, kWaitMs));
}

TEST_F(MapSearchWindowTest, MapCentresOnTheFrameDrawsTheRouteAndCachesTiles)
{
    WriteSettings(tiles.Base().mid(7)); // the tile server answers the check too
    Open();
    EXPECT_TRUE(window->Online());
    Start(kKindHistory);
    ASSERT_TRUE(WaitFor([&] { return window->MapView()->MapPageLoaded(); }, kWaitMs));
    EXPECT_TRUE(window->Control(1061)->isVisible());
    EXPECT_FALSE(window->Control(1062)->isVisible());

    // Centred on the frame's position as the viewer session reads it (WGS 84).
    const double lat0 = window->Shown().info.latitude, lng0 = window->Shown().info.longitude;
    ASSERT_TRUE(window->Shown().info.gpsValid);
    EXPECT_NEAR(lat0, 35.680, 0.01); // the scenario's first point, datum shift aside
    // The map snaps its centre to whole pixels: within a pixel (8.6e-5 degrees at zoom 14).
    ASSERT_TRUE(WaitFor([&] {
        const QVariantList c = Centre();
        return c.size() == 2 && std::abs(c[0].toDouble() - lat0) < 8.6e-5 && std::abs(c[1].toDouble() - lng0) < 8.6e-5;
    }, kWaitMs)) << Centre().value(0).toDouble() << ", " << Centre().value(1).toDouble();
    const QVariantList asked = RunScript(window->MapView()->View(), QStringLiteral("lastCentre")).toList();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_NEAR(asked[0].toDouble(), lat0, 1e-7);
    EXPECT_NEAR(asked[1].toDouble(), lng0, 1e-7);
    EXPECT_EQ(RunScript(window->MapView()->View(), QStringLiteral("map.getZoom()")).toInt(), kMapZoom);
    // The key reached the page and decodes as the program's own.
    EXPECT_EQ(RunScript(window->MapView()->View(), QStringLiteral("mapKey")).toString().toStdString(),
              DecodeMapKey(MapKeyText()));
    // Every record has a fix: 20 route points.
    EXPECT_EQ(RunScript(window->MapView()->View(), QStringLiteral("routePoints.length")).toInt(), 20);
    EXPECT_EQ(window->Route().size(), 20u);

    // Tiles came from the configured server, each request naming the program.
    ASSERT_TRUE(WaitFor([&] { return tiles.tileRequests > 0; }, kWaitMs));
    ASSERT_TRUE(WaitFor([&] { return RunScript(window->MapView()->View(), QStringLiteral("tilesArrived")).toBool(); }, kWaitMs));
    for (const QString& agent : tiles.userAgents)
        EXPECT_TRUE(agent.startsWith(QStringLiteral("Corvid Mono/") + QStringLiteral(CORVID_VERSION))) << agent.toStdString();

    // A click on the line at frame 12's point moves the player there, and the map
    // follows the frame's position.
    const RoutePoint p12 = window->Route()[12];
    const QString click = QStringLiteral("RouteClicked({latlng: L.latLng(%1, %2)})")
                              .arg(p12.latitude + 0.00001, 0, 'f', 7)
                              .arg(p12.longitude, 0, 'f', 7);
    RunScript(window->MapView()->View(), click);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == 12; }, kWaitMs)) << window->Shown().frame;
    ASSERT_TRUE(WaitFor([&] {
        const QVariantList c = Centre();
        return c.size() == 2 && std::abs(c[0].toDouble() - window->Shown().info.latitude) < 8.6e-5 &&
               std::abs(window->Shown().info.latitude - lat0) > 1e-4;
    }, kWaitMs));
    QTest::qWait(1500);
    test::SaveScreenshot(*window, QStringLiteral("map-history-route.png"));
    window->grab().save(QStringLiteral("/work/shots/mapsearch/map-history-route.png"));

    // A second run: the same tiles come from the disk cache.
    const int before = tiles.tileRequests;
    window.reset();
    Open();
    Start(kKindHistory);
    ASSERT_TRUE(WaitFor([&] { return window->MapView()->MapPageLoaded(); }, kWaitMs));
    ASSERT_TRUE(WaitFor([&] { return RunScript(window->MapView()->View(), QStringLiteral("tilesArrived")).toBool(); }, kWaitMs));
    EXPECT_EQ(tiles.tileRequests, before);
}

TEST_F(MapSearchWindowTest, TilesStayAWeekInTheUsersCacheWhateverTheServerSays)
{
    int run = 0;
    for (const test::TileExpiryCase& server : test::kTileExpiryCases) {
        SCOPED_TRACE(server.headers);
        // Each server its own empty cache folder.
        const fs::path cacheHome = dir / ("cache-" + std::to_string(run++));
        fs::create_directories(cacheHome);
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cacheHome.string()));
        tiles.cacheHeaders = server.headers;
        WriteSettings(tiles.Base().mid(7));
        Open();
        Start(kKindHistory);
        ASSERT_TRUE(WaitFor([&] { return window->MapView()->MapPageLoaded(); }, kWaitMs));
        ASSERT_TRUE(WaitFor([&] { return RunScript(window->MapView()->View(), QStringLiteral("tilesArrived")).toBool(); }, kWaitMs));
        // The map has settled once the server hears nothing more for a while.
        int heard = -1;
        while (heard != tiles.tileRequests) {
            heard = tiles.tileRequests;
            QTest::qWait(1000);
        }
        ASSERT_GT(heard, 0);

        // The tiles' cache: in the user's cache folder, bounded.
        const CTileFetcher* fetcher = window->MapView()->Tiles();
        ASSERT_NE(fetcher, nullptr);
        const QString expectedFolder = QString::fromStdString(cacheHome.string()) + QStringLiteral("/Orvane/Corvid Mono/map/tiles");
        EXPECT_TRUE(fetcher->Cache()->cacheDirectory().startsWith(expectedFolder))
            << fetcher->Cache()->cacheDirectory().toStdString();
        EXPECT_EQ(fetcher->Cache()->maximumCacheSize(), 200ll * 1024 * 1024);
        const QDateTime expiry =
            fetcher->Cache()->metaData(QUrl(tiles.Base() + tiles.paths.last())).expirationDate();
        ASSERT_TRUE(expiry.isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (server.farExpiry)
            EXPECT_GT(expiry, now.addDays(300)) << expiry.toString(Qt::ISODate).toStdString();
        else
            EXPECT_GT(expiry, now.addDays(6)) << expiry.toString(Qt::ISODate).toStdString();
        if (run == 1)
            window->grab().save(QStringLiteral("/work/shots/tiles/map-tiles-max-age-0.png"));

        // A second start: every tile from the disk cache.
        window.reset();
        Open();
        Start(kKindHistory);
        ASSERT_TRUE(WaitFor([&] { return window->MapView()->MapPageLoaded(); }, kWaitMs));
        ASSERT_TRUE(WaitFor([&] { return RunScript(window->MapView()->View(), QStringLiteral("tilesArrived")).toBool(); }, kWaitMs));
        QTest::qWait(1000);
        EXPECT_EQ(tiles.tileRequests, heard);
        EXPECT_EQ(window->MapView()->Tiles()->NetworkRequests(), 0);
        if (run == 1)
            window->grab().save(QStringLiteral("/work/shots/tiles/map-tiles-second-start.png"));
        window.reset();
    }
}

TEST_F(MapSearchWindowTest, OfflineStartShowsThePictureUntilTheUserConfirms)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = closed.serverPort();
    closed.close(); // nothing listens there now
    WriteSettings(QStringLiteral("127.0.0.1:%1").arg(port));
    Open();
    EXPECT_FALSE(window->Online());
    Start(kKindContinuous);
    EXPECT_TRUE(window->Control(1062)->isVisible());
    EXPECT_FALSE(window->Control(1061)->isVisible());
    window->grab().save(QStringLiteral("/work/shots/mapsearch/map-offline-1062.png"));

    // 382 asks first; No leaves the picture.
    int asked = 0;
    window->askYesNo = [&](const QString&, const QString& text) {
        ++asked;
        EXPECT_EQ(text.toStdString(), kMapQuestion);
        return false;
    };
    window->OnCommand(382);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window->Control(1061)->isVisible());
    // Yes shows the map; after 383 and 382 again nothing is asked while online.
    window->askYesNo = [&](const QString&, const QString&) { return ++asked, true; };
    window->OnCommand(382);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window->Online());
    EXPECT_TRUE(window->Control(1061)->isVisible());
    window->OnCommand(383);
    EXPECT_FALSE(window->Control(1061)->isVisible());
    window->OnCommand(382);
    EXPECT_EQ(asked, 2);
}

TEST_F(MapSearchWindowTest, SearchListsTheStopsAndJumpsToAHit)
{
    // With the map off no check runs and nothing is asked.
    std::ofstream((dir / "config" / "pcsw.ini").string()) << "[GMPV]\t0\n";
    Open();
    EXPECT_FALSE(window->Online());
    Start(kKindHistory);
    auto* speed = window->findChild<QCheckBox*>(QStringLiteral("6300"));
    ASSERT_NE(speed, nullptr);
    speed->setChecked(true);
    window->findChild<QLineEdit*>(QStringLiteral("6500"))->setText(QStringLiteral("0"));
    window->OnCommand(6020);
    QTreeWidget* list = window->SearchList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("2024/05/01 10:00:06"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("2024/05/01 10:00:15"));
    window->grab().save(QStringLiteral("/work/shots/mapsearch/search-stops.png"));

    // Sorting by time reverses on every click.
    Q_EMIT list->header()->sectionClicked(1);
    Q_EMIT list->header()->sectionClicked(1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("2"));

    // Selecting a hit moves the player to its frame.
    list->setCurrentItem(list->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == 15; }, kWaitMs)) << window->Shown().frame;

    // 0.50 G on X alone; a threshold above 9.99 is cut in its edit.
    speed->setChecked(false);
    window->findChild<QCheckBox*>(QStringLiteral("6310"))->setChecked(true);
    window->findChild<QCheckBox*>(QStringLiteral("6311"))->setChecked(true);
    window->findChild<QLineEdit*>(QStringLiteral("6510"))->setText(QStringLiteral("0.5"));
    window->findChild<QLineEdit*>(QStringLiteral("6511"))->setText(QStringLiteral("12"));
    window->OnCommand(6020);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("2024/05/01 10:00:08"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("6511"))->text(), QStringLiteral("9.99"));
    EXPECT_EQ(window->findChild<QSpinBox*>(QStringLiteral("6411"))->value(), 999);
    // The spin writes its value into the edit as "%d.%d%d".
    window->findChild<QSpinBox*>(QStringLiteral("6412"))->setValue(150);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("6512"))->text(), QStringLiteral("1.50"));

    // Acceleration ticked without any axis and without speed: nothing.
    for (const char* axis : {"6311", "6312", "6313"})
        window->findChild<QCheckBox*>(QString::fromLatin1(axis))->setChecked(false);
    window->OnCommand(6020);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

} // namespace
} // namespace corvid
