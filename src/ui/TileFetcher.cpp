/*
 * Fetches map tiles through a QNetworkAccessManager backed by a size-bounded QNetworkDiskCache and
 * hands each result to a callback. Fetch serves a cached tile without any request while its stored
 * expiry lies ahead. Otherwise it asks the server, and on a 2xx answer KeepAtLeastAWeek moves the
 * entry's expiry to TileKeptUntil's time before the tile is handed on. A failed or refused answer
 * falls back to FromCache, which reads the stored body and its Content-Type header.
 * networkRequests_ counts each request just before it is sent.
 */
#include "ui/TileFetcher.h"

#include <QDateTime>
#include <QDir>
#include <QIODevice>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace corvid {

// cache_ is a child of this object; setCache makes network_ use it for every request.
CTileFetcher::CTileFetcher(QString urlTemplate, const QString& cacheFolder, qint64 cacheBytes, QString userAgent,
                           QObject* parent)
    : QObject(parent), urlTemplate_(std::move(urlTemplate)), userAgent_(std::move(userAgent)),
      cache_(new QNetworkDiskCache(this))
{
    QDir().mkpath(cacheFolder);
    cache_->setCacheDirectory(cacheFolder);
    cache_->setMaximumCacheSize(cacheBytes);
    network_.setCache(cache_);
}

QUrl CTileFetcher::AddressOf(const TileKey& tile) const
{
    // TileAddress fills the template with the tile's key; the result goes through std::string both
    // ways.
    return QUrl(QString::fromStdString(TileAddress(urlTemplate_.toStdString(), tile)));
}

void CTileFetcher::Fetch(const TileKey& tile, std::function<void(const Tile&)> done)
{
    const QUrl url = AddressOf(tile);
    // An address without a scheme, such as one from an empty template, fails at once with a
    // default Tile (ok false) and is not counted as a request.
    if (!url.isValid() || url.scheme().isEmpty()) {
        done({});
        return;
    }
    const QDateTime expiry = cache_->metaData(url).expirationDate();
    // The entry counts as fresh only when its expiry is valid and later than now. Metadata whose
    // body can't be read falls through to the network.
    if (expiry.isValid() && expiry > QDateTime::currentDateTimeUtc()) {
        if (std::optional<Tile> cached = FromCache(url)) {
            done(*cached);
            return;
        }
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // A stale entry is revalidated (If-Modified-Since / If-None-Match) rather than
    // fetched whole; the answer goes into the cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    // If 20 s pass with no data moving, the reply is aborted and takes the error path below.
    request.setTransferTimeout(20000);
    ++networkRequests_;
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, done = std::move(done)] {
        // deleteLater defers the deletion, so the reply can still be read in the rest of this
        // lambda.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a 2xx status with no network error counts as an answer; anything else tries the
        // cache.
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            Tile tile{true, reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
            if (tile.contentType.isEmpty())
                tile.contentType = "image/png";
            // The expiry is moved before `done` runs, so a Fetch started from the callback already
            // finds the entry fresh.
            KeepAtLeastAWeek(url);
            done(tile);
            return;
        }
        // The server is out of reach or refuses: a stale tile beats a hole in the map.
        if (std::optional<Tile> cached = FromCache(url)) {
            done(*cached);
            return;
        }
        done({});
    });
}

std::optional<CTileFetcher::Tile> CTileFetcher::FromCache(const QUrl& url) const
{
    // The unique_ptr deletes the device returned by data(); a null device means nothing is stored
    // for this URL.
    const std::unique_ptr<QIODevice> device(cache_->data(url));
    if (!device)
        return std::nullopt;
    Tile tile{true, device->readAll(), {}};
    // Header names are compared case-insensitively; if several match, the last one wins. A missing
    // type is taken as PNG.
    for (const auto& [name, value] : cache_->metaData(url).rawHeaders())
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            tile.contentType = value;
    if (tile.contentType.isEmpty())
        tile.contentType = "image/png";
    return tile;
}

void CTileFetcher::KeepAtLeastAWeek(const QUrl& url)
{
    QNetworkCacheMetaData meta = cache_->metaData(url);
    if (!meta.isValid())
        return; // the server forbade storing it (no-store)
    const QDateTime header = meta.expirationDate();
    // TileKeptUntil gets the current time and the server's expiry, or nullopt when the server sent
    // none.
    const int64_t kept = TileKeptUntil(QDateTime::currentSecsSinceEpoch(),
                                       header.isValid() ? std::optional<int64_t>(header.toSecsSinceEpoch()) : std::nullopt);
    // If the stored expiry already equals the computed time, the metadata is not written again.
    if (header.isValid() && header.toSecsSinceEpoch() == kept)
        return;
    meta.setExpirationDate(QDateTime::fromSecsSinceEpoch(kept, Qt::UTC));
    cache_->updateMetaData(meta);
}

} // namespace corvid
