// CTileSchemeHandler: answers the map page's tile requests (kTilePageTemplate) with
// tiles from CTileFetcher. The page never reaches the tile server itself, so the
// program decides how long tiles are kept.
#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace corvid {

class CTileFetcher;

class CTileSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit CTileSchemeHandler(CTileFetcher* fetcher, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The scheme must be known before the application object is made; later calls do
    // nothing.
    static void RegisterScheme();

private:
    CTileFetcher* fetcher_;
};

} // namespace corvid
