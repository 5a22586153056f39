// The main window's map: the browser in 1061 (the picture 1062 in its place while the
// map is not shown), the connectivity check off the window's thread, the map menu
// items, recentring on position changes and the recording's route.
#include "app/CorvidDuoDlg.h"

#include "app/MapRoute.h"
#include "ui/MapView.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWebEngineView>

#include <mutex>
#include <thread>

namespace corvid {

// The running checks' way back: the window detaches it when it goes, so a check that
// ends later finds no window.
struct MapCheckRelay {
    std::mutex mutex;
    CCorvidDuoDlg* window = nullptr;
};

namespace {

QString MapCacheFolder()
{
    // The user's cache folder: $XDG_CACHE_HOME/Orvane/Corvid Mono/map.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Orvane/Corvid Mono/map");
}

} // namespace

void CCorvidDuoDlg::CreateMapView()
{
    checkRelay_ = std::make_shared<MapCheckRelay>();
    checkRelay_->window = this;
    checkInternet = [](const InternetCheckConfig& config) { return CheckInternet(config); };
    askYesNo = [this](const QString& caption, const QString& text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

void CCorvidDuoDlg::DetachMapChecks()
{
    std::lock_guard<std::mutex> lock(checkRelay_->mutex);
    checkRelay_->window = nullptr;
}

void CCorvidDuoDlg::InitMap()
{
    MapViewConfig config;
    config.tileUrl = QString::fromStdString(tileUrl_.empty() ? std::string(kDefaultTileUrl) : tileUrl_);
    config.attribution = QString::fromUtf8(kDefaultAttribution);
    config.cacheFolder = MapCacheFolder();
    mapView_ = std::make_unique<CMapView>(config);
    connect(&mapView_->Bridge(), &CMapBridge::frameClicked, this, [this](quint32 frame) {
        // A click on the route: the player moves to that frame.
        if (model_.state.recordingLoaded && frame < shown_.frameCount)
            player_->Post({kPlayerJump, frame, 0});
    });
    PlaceMapArea(kKindNone);
    // The browser is made when the map is first needed (a confirmed connection or the
    // user's Yes): a viewer that never shows the map never starts one.
    // With the map off the check is not run at all: nothing is sent anywhere.
    if (model_.state.mapFlags & kMapWanted)
        StartInternetCheck(false);
}

void CCorvidDuoDlg::PlaceMapArea(uint8_t kind)
{
    const MapArea area = MapAreaFor(kind);
    for (int id : {1061, 1062})
        if (QWidget* w = Control(id))
            w->setGeometry(area.x, area.y, area.w, area.h);
}

void CCorvidDuoDlg::StartInternetCheck(bool loadMapAfter)
{
    ++checksRunning_;
    InternetCheckConfig config = DefaultCheckConfig(checkHost_);
    std::thread([relay = checkRelay_, check = checkInternet, config, loadMapAfter] {
        const bool online = check(config);
        std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->window)
            QMetaObject::invokeMethod(
                relay->window, [window = relay->window, online, loadMapAfter] {
                    window->OnInternetChecked(online, loadMapAfter);
                },
                Qt::QueuedConnection);
    }).detach();
}

void CCorvidDuoDlg::OnInternetChecked(bool online, bool loadMapAfter)
{
    --checksRunning_;
    online_ = online;
    if (online_ && loadMapAfter && mapView_) {
        mapView_->CreateBrowser(Control(1061));
        mapView_->LoadMap(MapKeyText());
    }
    if (!online_) {
        ShowMap(false);
    } else if (model_.state.recordingLoaded && mapView_ && FirstFix(route_) &&
               MapActive(model_.state.mapFlags, online_)) {
        // The answer came after the recording was loaded: its route and position now.
        mapView_->CreateBrowser(Control(1061));
        mapView_->SetRoute(RouteJson(route_));
        mapCentre_ = {};
        MapFollow(shown_);
    }
}

void CCorvidDuoDlg::MapSourceOpened()
{
    // Bit 1 was set by the open; the check runs again (not at all with the map off).
    if (model_.state.mapFlags & kMapWanted)
        StartInternetCheck(true);
    else
        ShowMap(false);
}

void CCorvidDuoDlg::ShowMap(bool shown)
{
    Control(1061)->setVisible(shown);
    Control(1062)->setVisible(!shown);
}

void CCorvidDuoDlg::ShowMapAt(double latitude, double longitude)
{
    if (!mapView_)
        return;
    mapView_->CreateBrowser(Control(1061));
    mapView_->SetReady(true);
    if (!mapView_->Loaded())
        mapView_->LoadMap(MapKeyText());
    mapView_->ChangeCenterPosition(latitude, longitude);
    mapCentre_ = {true, latitude, longitude};
    ShowMap(true);
}

bool CCorvidDuoDlg::MapCommand(int id)
{
    if (id == 382) {
        model_.state.mapFlags |= kMapWanted;
        switch (MapOnCommand(online_, model_.state.recordingLoaded, model_.state.sourceOpen)) {
        case MapOnAction::AskFirst:
            if (!askYesNo(title_, QString::fromUtf8(kMapQuestion)))
                return true;
            online_ = true;
            ShowMapAt(kMapDefaultLatitude, kMapDefaultLongitude);
            mapCentre_ = {};
            break;
        case MapOnAction::ShowDefault:
            ShowMapAt(kMapDefaultLatitude, kMapDefaultLongitude);
            mapCentre_ = {};
            break;
        case MapOnAction::Nothing:
            if (mapView_)
                mapView_->SetReady(true);
            break;
        }
        return true;
    }
    if (id == 383) {
        model_.state.mapFlags &= uint8_t(~kMapWanted);
        if (online_ && mapView_)
            mapView_->SetReady(false);
        // The map the user turned off is not left standing.
        ShowMap(false);
        return true;
    }
    return false;
}

void CCorvidDuoDlg::MapRecordingLoaded(uint8_t kind)
{
    PlaceMapArea(kind);
    // The whole track, read before the player takes the session over; with the map
    // turned off no check runs and nothing would draw it.
    route_.clear();
    if (model_.state.mapFlags & kMapWanted)
        route_ = ReadRoute(session_);
    mapCentre_ = {};
    mapRecentreSerial_ = 0;
    const RoutePoint* first = FirstFix(route_);
    if (ShowMapAfterLoad(model_.state.mapFlags, online_, first != nullptr)) {
        if (mapView_)
            mapView_->SetRoute(RouteJson(route_));
        ShowMapAt(first->latitude, first->longitude);
    } else {
        ShowMap(false);
    }
}

void CCorvidDuoDlg::MapRecordingClosed()
{
    route_.clear();
    mapCentre_ = {};
    if (mapView_)
        mapView_->SetRoute("[]");
    PlaceMapArea(kKindNone);
}

void CCorvidDuoDlg::MapFollow(const PlaybackSnapshot& s)
{
    const bool forced = s.recentreSerial != mapRecentreSerial_;
    mapRecentreSerial_ = s.recentreSerial;
    if (!mapView_ || !mapView_->Ready())
        return;
    if (!ShouldRecentre(model_.state.mapFlags, online_, s.info.gpsValid != 0, s.info.latitude, s.info.longitude,
                        mapCentre_, forced))
        return;
    ShowMapAt(s.info.latitude, s.info.longitude);
}

} // namespace corvid
