/*
 * Hosts the map's web page in a WebEngine view with its own profile. That profile serves tiles
 * through a custom scheme handler backed by CTileFetcher and keeps its HTTP cache on disk.
 * CreateBrowser must come first; LoadMap then moves the view from the loader page to the map page.
 * Centre and route requests are held in pendingCentre_ and pendingRoute_ until OnLoadFinished sees
 * the map page, and afterwards they are sent immediately by Flush. The page calls back through the
 * web channel object bridge_.
 */
#include "ui/MapView.h"

#include "app/MapRules.h"
#include "ui/TileFetcher.h"
#include "ui/TileSchemeHandler.h"

#include <QDir>
#include <QResizeEvent>
#include <QUrl>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

// Q_INIT_RESOURCE has to be called from the global namespace, so this wrapper sits outside corvid.
static void InitMapResources()
{
    Q_INIT_RESOURCE(map);
}

namespace corvid {

namespace {

// Keeps the browser the size of its placeholder.
class FillFilter : public QObject {
public:
    FillFilter(QWidget* child, QObject* parent) : QObject(parent), child_(child) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only resizes are acted on, and every event is passed on, so the placeholder behaves as
        // before.
        if (event->type() == QEvent::Resize)
            child_->setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* child_;
};

} // namespace

void CMapBridge::FrameClicked(int frame)
{
    // Negative frame numbers from the page are dropped before the unsigned signal.
    if (frame >= 0)
        Q_EMIT frameClicked(quint32(frame));
}

QString CMapView::UserAgent()
{
    return QStringLiteral("Corvid Mono/%1 (map view)").arg(QStringLiteral(CORVID_VERSION));
}

CMapView::CMapView(MapViewConfig config, QObject* parent) : QObject(parent), config_(std::move(config))
{
    InitMapResources();
}

CMapView::~CMapView()
{
    // The page goes before its profile.
    delete view_;
    delete profile_;
}

bool CMapView::CreateBrowser(QWidget* placeholder)
{
    // A second call only shows the existing view; the placeholder argument is then ignored.
    if (view_) {
        view_->show();
        return true;
    }
    if (!placeholder)
        return false;
    // The tiles come through the program's scheme, from a cache of its own.
    tiles_ = new CTileFetcher(config_.tileUrl, config_.cacheFolder + QStringLiteral("/tiles"), config_.cacheBytes,
                              UserAgent(), this);
    tileScheme_ = new CTileSchemeHandler(tiles_, this);
    // A profile of our own: its HTTP cache (the page's other requests) on disk,
    // bounded, in the user's cache folder.
    profile_ = new QWebEngineProfile(QStringLiteral("corvid-map"));
    profile_->installUrlSchemeHandler(kTileScheme, tileScheme_);
    // The cache folder is created before the profile's storage and cache paths are set beneath it.
    QDir().mkpath(config_.cacheFolder);
    profile_->setPersistentStoragePath(config_.cacheFolder + QStringLiteral("/storage"));
    profile_->setCachePath(config_.cacheFolder + QStringLiteral("/cache"));
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // The page's own HTTP cache is capped at 32 MiB (33,554,432 bytes), apart from the tile cache
    // size in config_.
    profile_->setHttpCacheMaximumSize(32 * 1024 * 1024);
    profile_->setHttpUserAgent(UserAgent());
    // Lets the page, loaded from qrc, make requests to remote addresses.
    profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);

    view_ = new QWebEngineView(placeholder);
    // The page takes the view as its parent, so deleting the view in the destructor also removes
    // the page before the profile.
    auto* page = new QWebEnginePage(profile_, view_);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    channel_ = new QWebChannel(page);
    // The page reaches bridge_ under the name "corvid", for example to call FrameClicked.
    channel_->registerObject(QStringLiteral("corvid"), &bridge_);
    page->setWebChannel(channel_);
    connect(page, &QWebEnginePage::loadFinished, this, &CMapView::OnLoadFinished);
    view_->setGeometry(placeholder->rect());
    // The filter's parent is the view, so it goes away with the view.
    placeholder->installEventFilter(new FillFilter(view_, view_));
    view_->load(QUrl(QStringLiteral("qrc:/map/47283.html")));
    view_->show();
    // ready_ becomes true as soon as the browser exists, before any page has loaded, and SetReady
    // can change it later.
    ready_ = true;
    return true;
}

bool CMapView::LoadMap(const std::string& keyText)
{
    // Refuses a second call, because loaded_ stays true once set.
    if (!view_ || loaded_)
        return false;
    // The query: the key digits, the page's tile address and the attribution.
    QString query = QString::fromStdString(keyText);
    // The tile template and the attribution are percent-encoded, so characters such as &, = or /
    // stay inside their own parameter.
    query += QStringLiteral("&t=") + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromLatin1(kTilePageTemplate)));
    query += QStringLiteral("&a=") + QString::fromUtf8(QUrl::toPercentEncoding(config_.attribution));
    const QString call = QStringLiteral("LoadMap('%1', '%2')").arg(query, QStringLiteral("47284"));
    // If the loader page is shown and has finished loading, its LoadMap function makes the switch.
    // Otherwise the map page is loaded directly with the same query.
    if (view_->url().path().endsWith(QStringLiteral("47283.html")) && !view_->page()->isLoading()) {
        view_->page()->runJavaScript(call);
    } else {
        // The loader page is still on its way: go to the map page directly.
        view_->load(QUrl(QStringLiteral("qrc:/map/47284.html?") + query));
    }
    loaded_ = true;
    return true;
}

bool CMapView::ChangeCenterPosition(double latitude, double longitude)
{
    if (!view_ || !ready_)
        return false;
    // Only the newest centre is kept: two calls before the map page loads leave just the second.
    pendingCentre_ = std::make_pair(latitude, longitude);
    if (mapPage_)
        Flush();
    return true;
}

void CMapView::SetRoute(const std::string& routeJson)
{
    pendingRoute_ = routeJson;
    if (mapPage_)
        Flush();
}

void CMapView::OnLoadFinished(bool ok)
{
    // A finished load of the loader page, or a failed load, is ignored, so Flush only ever runs
    // against the map page.
    const bool isMap = ok && view_->url().path().endsWith(QStringLiteral("47284.html"));
    if (!isMap)
        return;
    mapPage_ = true;
    Flush();
    Q_EMIT mapPageLoaded();
}

void CMapView::Flush()
{
    // The page builds the map on its load event, which has run when loading finished.
    if (pendingRoute_) {
        // The route text is inserted as given, as the JavaScript argument.
        view_->page()->runJavaScript(QStringLiteral("SetRoute(%1)").arg(QString::fromStdString(*pendingRoute_)));
        pendingRoute_.reset();
    }
    if (pendingCentre_) {
        // Seven decimals in fixed notation: 35.6812345 is sent as "35.6812345" and 139 as
        // "139.0000000".
        view_->page()->runJavaScript(QStringLiteral("ChangeCenterPosition(%1, %2)")
                                         .arg(pendingCentre_->first, 0, 'f', 7)
                                         .arg(pendingCentre_->second, 0, 'f', 7));
        pendingCentre_.reset();
    }
}

} // namespace corvid
