// CTileFetcher: the map's tiles from the configured server, kept in a bounded disk
// cache in the user's cache folder. A tile is served from the cache while it is
// fresh: until the later of its server's expiry and a week after it was fetched, so
// that a server sending a short expiry or none is not asked again for a week. Every
// request names the program and its version.
#pragma once

#include "app/MapRules.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkDiskCache;

namespace corvid {

class CTileFetcher : public QObject {
    Q_OBJECT
public:
    struct Tile {
        bool ok = false;
        QByteArray data;
        QByteArray contentType;
    };

    // `urlTemplate`: the server's {z}/{x}/{y} address; `cacheFolder` is made if needed.
    CTileFetcher(QString urlTemplate, const QString& cacheFolder, qint64 cacheBytes, QString userAgent,
                 QObject* parent = nullptr);

    // Calls `done` once, on this object's thread: at once for a fresh cached tile,
    // otherwise when the server has answered. A tile the server cannot give is
    // served stale from the cache when the cache has it.
    void Fetch(const TileKey& tile, std::function<void(const Tile&)> done);

    QUrl AddressOf(const TileKey& tile) const;
    QNetworkDiskCache* Cache() const { return cache_; }
    // Requests sent to the server since this fetcher was made.
    int NetworkRequests() const { return networkRequests_; }

private:
    std::optional<Tile> FromCache(const QUrl& url) const;
    // The fresh answer's cache entry is kept until TileKeptUntil says.
    void KeepAtLeastAWeek(const QUrl& url);

    QString urlTemplate_;
    QString userAgent_;
    QNetworkAccessManager network_;
    QNetworkDiskCache* cache_;
    int networkRequests_ = 0;
};

} // namespace corvid
