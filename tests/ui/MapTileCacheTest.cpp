// The map's tile cache against a loopback tile server: tiles are kept a week or until
// their server's later expiry, within the cache's size bound, and a stale tile is asked
// for again (or served stale while the server is out of reach).
#include "app/MapRules.h"
#include "ui/MapView.h"
#include "ui/TileFetcher.h"
#include "TileServer.h"
#include "UiTestUtil.h"

#include <QDateTime>
#include <QDirIterator>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvid {
namespace {

using test::WaitFor;

CTileFetcher::Tile FetchNow(CTileFetcher& fetcher, const TileKey& key)
{
    CTileFetcher::Tile got;
    bool done = false;
    fetcher.Fetch(key, [&](const CTileFetcher::Tile& t) {
        got = t;
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    return got;
}

qint64 FolderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

class MapTileCacheTest : public testing::Test {
protected:
    CTileFetcher MakeFetcher(qint64 bytes = 200ll * 1024 * 1024)
    {
        return CTileFetcher(tiles.Base() + QStringLiteral("/{z}/{x}/{y}.png"), dir.path() + QStringLiteral("/tiles"),
                            bytes, CMapView::UserAgent());
    }
    QTemporaryDir dir;
    test::TileServer tiles;
};

TEST_F(MapTileCacheTest, ATileIsKeptAWeekOrUntilItsLaterExpiry)
{
    // The cache keeps whole seconds.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    int z = 3;
    for (const test::TileExpiryCase& server : test::kTileExpiryCases) {
        SCOPED_TRACE(server.headers);
        tiles.cacheHeaders = server.headers;
        CTileFetcher fetcher(tiles.Base() + QStringLiteral("/{z}/{x}/{y}.png"),
                             dir.path() + QStringLiteral("/tiles-%1").arg(z), 1 << 20, CMapView::UserAgent());
        const TileKey key{z++, 1, 2};
        const int before = tiles.tileRequests;
        const CTileFetcher::Tile first = FetchNow(fetcher, key);
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(first.contentType, "image/png");
        EXPECT_TRUE(first.data.startsWith("\x89PNG"));
        EXPECT_EQ(tiles.tileRequests, before + 1);
        EXPECT_EQ(tiles.paths.last(), QStringLiteral("/%1/1/2.png").arg(key.z));

        // Asked again (by this fetcher and by a new one on the same folder, as after a
        // restart): from the cache, the server hears nothing.
        const CTileFetcher::Tile second = FetchNow(fetcher, key);
        ASSERT_TRUE(second.ok);
        EXPECT_EQ(second.data, first.data);
        CTileFetcher again(tiles.Base() + QStringLiteral("/{z}/{x}/{y}.png"), fetcher.Cache()->cacheDirectory(),
                           1 << 20, CMapView::UserAgent());
        EXPECT_EQ(FetchNow(again, key).data, first.data);
        EXPECT_EQ(tiles.tileRequests, before + 1);
        EXPECT_EQ(again.NetworkRequests(), 0);

        // The entry's date: a week from now, or the server's when that is later.
        const QDateTime expiry = fetcher.Cache()->metaData(fetcher.AddressOf(key)).expirationDate();
        ASSERT_TRUE(expiry.isValid());
        if (server.farExpiry) {
            EXPECT_GT(expiry, now.addDays(300)) << expiry.toString(Qt::ISODate).toStdString();
        } else {
            EXPECT_GE(expiry, now.addSecs(kTileMinKeepSeconds)) << expiry.toString(Qt::ISODate).toStdString();
            EXPECT_LT(expiry, now.addDays(8)) << expiry.toString(Qt::ISODate).toStdString();
        }
    }
    for (const QString& agent : tiles.userAgents)
        EXPECT_TRUE(agent.startsWith(QStringLiteral("Corvid Mono/") + QStringLiteral(CORVID_VERSION))) << agent.toStdString();
}

TEST_F(MapTileCacheTest, AStaleTileIsAskedForAgainAndServedStaleWhenTheServerIsGone)
{
    tiles.cacheHeaders = "";
    CTileFetcher fetcher = MakeFetcher();
    const TileKey key{14, 14552, 6451};
    const CTileFetcher::Tile first = FetchNow(fetcher, key);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(tiles.tileRequests, 1);

    // Its week is over.
    auto expire = [&] {
        QNetworkCacheMetaData meta = fetcher.Cache()->metaData(fetcher.AddressOf(key));
        ASSERT_TRUE(meta.isValid());
        meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
        fetcher.Cache()->updateMetaData(meta);
    };
    expire();
    EXPECT_TRUE(FetchNow(fetcher, key).ok);
    EXPECT_EQ(tiles.tileRequests, 2);
    // The fresh answer starts another week.
    EXPECT_TRUE(FetchNow(fetcher, key).ok);
    EXPECT_EQ(tiles.tileRequests, 2);

    // Stale again with the server gone: the old tile rather than none.
    expire();
    tiles.Close();
    const CTileFetcher::Tile stale = FetchNow(fetcher, key);
    ASSERT_TRUE(stale.ok);
    EXPECT_EQ(stale.data, first.data);
    EXPECT_EQ(fetcher.NetworkRequests(), 3);
    // A tile never fetched fails.
    EXPECT_FALSE(FetchNow(fetcher, {14, 1, 1}).ok);
}

TEST_F(MapTileCacheTest, TheCacheStaysWithinItsBound)
{
    const qint64 bound = 64 * 1024;
    CTileFetcher fetcher = MakeFetcher(bound);
    EXPECT_EQ(fetcher.Cache()->maximumCacheSize(), bound);
    qint64 fetched = 0;
    for (int x = 0; x < 60; ++x) {
        const CTileFetcher::Tile t = FetchNow(fetcher, {10, x, 7});
        ASSERT_TRUE(t.ok) << x;
        fetched += t.data.size();
    }
    // More than the bound came from the server; the folder holds no more than it.
    ASSERT_GT(fetched, 2 * bound);
    EXPECT_LE(FolderBytes(fetcher.Cache()->cacheDirectory()), bound);
    EXPECT_GT(FolderBytes(fetcher.Cache()->cacheDirectory()), 0);
}

} // namespace
} // namespace corvid
