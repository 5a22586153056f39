/*
 * Serves the web page's tile URLs from CTileFetcher. requestStarted accepts only a GET on the tile
 * host whose path ParseTilePath understands. It passes the key to the fetcher and answers with the
 * tile's bytes and content type, or fails the job. RegisterScheme declares the scheme once per
 * process as host-syntax, secure and CORS-enabled.
 */
#include "ui/TileSchemeHandler.h"

#include "app/MapRules.h"
#include "ui/TileFetcher.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace corvid {

CTileSchemeHandler::CTileSchemeHandler(CTileFetcher* fetcher, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), fetcher_(fetcher)
{
}

void CTileSchemeHandler::RegisterScheme()
{
    // A function-local static flag turns every later call into a no-op.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(kTileScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void CTileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    // A request for any other host becomes nullopt without its path being parsed, and is failed as
    // invalid.
    const std::optional<TileKey> tile =
        url.host() == QLatin1String(kTileSchemeHost) ? ParseTilePath(url.path().toStdString()) : std::nullopt;
    if (!tile || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // The page may drop the request (a tile scrolled away) before the server answers.
    fetcher_->Fetch(*tile, [job = QPointer<QWebEngineUrlRequestJob>(job)](const CTileFetcher::Tile& t) {
        // The QPointer becomes null once the page has deleted the job, so a late answer is
        // dropped.
        if (!job)
            return;
        if (!t.ok) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The buffer is a child of the job, so it lives as long as the job reads from it.
        auto* body = new QBuffer(job);
        body->setData(t.data);
        body->open(QIODevice::ReadOnly);
        job->reply(t.contentType, body);
    });
}

} // namespace corvid
