#include "app/MapPanel.h"

#include "app/CommandIds.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/MapRoute.h"
#include "app/WindowControls.h"
#include "playback/Player.h"
#include "playback/ViewerSession.h"
#include "ui/MapView.h"

#include <QDir>
#include <QWidget>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace corvid {

// The running checks' way back: the panel detaches it when it goes, so a check that
// ends later finds no panel.
struct MapCheckRelay {
    std::mutex mutex;
    CMapPanel* panel = nullptr;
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

CMapPanel::CMapPanel(IMainWindowHost& host, CWindowControls& controls, const InternetCheck& checkInternet,
                     const YesNoQuestion& askYesNo)
    : host_(host), checkInternet_(checkInternet), askYesNo_(askYesNo),
      checkRelay_(std::make_shared<MapCheckRelay>())
{
    placeholder_ = controls.Make(1062);
    map_ = controls.Make(1061);
    checkRelay_->panel = this;
}

CMapPanel::~CMapPanel()
{
    std::lock_guard<std::mutex> lock(checkRelay_->mutex);
    checkRelay_->panel = nullptr;
}

std::span<const PanelCommand<CMapPanel>> CMapPanel::Commands()
{
    using P = CMapPanel;
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdMapOn, [](P& p, int) { p.MapOn(); }},
        {kCmdMapOff, [](P& p, int) { p.MapOff(); }},
    };
    return kTable;
}

void CMapPanel::Init()
{
    MapViewConfig config;
    config.tileUrl = QString::fromStdString(tileUrl.empty() ? std::string(kDefaultTileUrl) : tileUrl);
    config.attribution = QString::fromUtf8(kDefaultAttribution);
    config.cacheFolder = MapCacheFolder();
    mapView_ = std::make_unique<CMapView>(config);
    QObject::connect(&mapView_->Bridge(), &CMapBridge::frameClicked, map_, [this](quint32 frame) {
        // A click on the route: the player moves to that frame.
        if (host_.ViewModel().state.recordingLoaded && frame < host_.Shown().frameCount)
            host_.Player().Post({kPlayerJump, frame, 0});
    });
    PlaceMapArea(kKindNone);
    // The browser is made when the map is first needed (a confirmed connection or the
    // user's Yes): a viewer that never shows the map never starts one.
    // With the map off the check is not run at all: nothing is sent anywhere.
    if (host_.ViewModel().state.mapFlags & kMapWanted)
        StartInternetCheck(false);
}

void CMapPanel::PlaceMapArea(uint8_t kind)
{
    const MapArea area = MapAreaFor(kind);
    for (QWidget* w : {map_, placeholder_})
        w->setGeometry(area.x, area.y, area.w, area.h);
}

void CMapPanel::StartInternetCheck(bool loadMapAfter)
{
    ++checksRunning_;
    InternetCheckConfig config = DefaultCheckConfig(checkHost);
    QWidget* context = map_;
    std::thread([relay = checkRelay_, check = checkInternet_, config, loadMapAfter, context] {
        const bool online = check(config);
        std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->panel)
            QMetaObject::invokeMethod(
                context,
                [relay, online, loadMapAfter] {
                    if (relay->panel)
                        relay->panel->OnInternetChecked(online, loadMapAfter);
                },
                Qt::QueuedConnection);
    }).detach();
}

void CMapPanel::OnInternetChecked(bool online, bool loadMapAfter)
{
    --checksRunning_;
    online_ = online;
    const MainWindowState& state = host_.ViewModel().state;
    if (online_ && loadMapAfter && mapView_) {
        mapView_->CreateBrowser(map_);
        mapView_->LoadMap(MapKeyText());
    }
    if (!online_) {
        ShowMap(false);
    } else if (state.recordingLoaded && mapView_ && FirstFix(route_) && MapActive(state.mapFlags, online_)) {
        // The answer came after the recording was loaded: its route and position now.
        mapView_->CreateBrowser(map_);
        mapView_->SetRoute(RouteJson(route_));
        mapCentre_ = {};
        Follow(host_.Shown());
    }
}

void CMapPanel::SourceOpened()
{
    // Bit 1 was set by the open; the check runs again (not at all with the map off).
    if (host_.ViewModel().state.mapFlags & kMapWanted)
        StartInternetCheck(true);
    else
        ShowMap(false);
}

void CMapPanel::ShowMap(bool shown)
{
    map_->setVisible(shown);
    placeholder_->setVisible(!shown);
}

void CMapPanel::ShowPlaceholder()
{
    placeholder_->show();
}

void CMapPanel::ShowMapAt(double latitude, double longitude)
{
    if (!mapView_)
        return;
    mapView_->CreateBrowser(map_);
    mapView_->SetReady(true);
    if (!mapView_->Loaded())
        mapView_->LoadMap(MapKeyText());
    mapView_->ChangeCenterPosition(latitude, longitude);
    mapCentre_ = {true, latitude, longitude};
    ShowMap(true);
}

void CMapPanel::MapOn()
{
    MainWindowState& state = host_.ViewModel().state;
    state.mapFlags |= kMapWanted;
    switch (MapOnCommand(online_, state.recordingLoaded, state.sourceOpen)) {
    case MapOnAction::AskFirst:
        if (!askYesNo_(host_.Title(), QString::fromUtf8(kMapQuestion)))
            return;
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
}

void CMapPanel::MapOff()
{
    host_.ViewModel().state.mapFlags &= uint8_t(~kMapWanted);
    if (online_ && mapView_)
        mapView_->SetReady(false);
    // The map the user turned off is not left standing.
    ShowMap(false);
}

void CMapPanel::RecordingLoaded(uint8_t kind)
{
    PlaceMapArea(kind);
    // The track; with the map turned off no check runs and nothing would draw it. A
    // history recording's few records are read before the player takes the session
    // over; a video recording's thousands of frame records are read by the background
    // indexing anyway, and its route grows from what that has read (IndexMessage), so
    // a long recording opens without the window reading them all first.
    route_.clear();
    lastRouteSent_ = {};
    if (host_.ViewModel().state.mapFlags & kMapWanted) {
        if (kind == kKindHistory) {
            route_ = ReadRoute(host_.Session());
        } else {
            route_.resize(host_.Session().params.frameCount);
            for (uint32_t f = 0; f < route_.size(); ++f)
                route_[f].frame = f;
            FillRouteFromIndex(host_.Session(), route_, 0, uint32_t(route_.size()));
        }
    }
    mapCentre_ = {};
    mapRecentreSerial_ = 0;
    const RoutePoint* first = FirstFix(route_);
    if (ShowMapAfterLoad(host_.ViewModel().state.mapFlags, online_, first != nullptr)) {
        if (mapView_)
            mapView_->SetRoute(RouteJson(route_));
        ShowMapAt(first->latitude, first->longitude);
    } else {
        ShowMap(false);
    }
}

void CMapPanel::IndexMessage(const Message& message)
{
    const MainWindowState& state = host_.ViewModel().state;
    if (!state.recordingLoaded || state.recordingKind == kKindHistory || route_.empty())
        return;
    const bool hadFix = FirstFix(route_) != nullptr;
    if (message.id == WM_INDEX_SEGMENT)
        FillRouteFromIndex(host_.Session(), route_, uint32_t(message.wParam),
                           uint32_t(std::max<int64_t>(message.lParam, 0)));
    else
        FillRouteFromIndex(host_.Session(), route_, 0, uint32_t(route_.size()));
    const RoutePoint* first = FirstFix(route_);
    if (!first)
        return;
    if (!hadFix) {
        // The first position came after the load: the map shows as it would have then.
        if (ShowMapAfterLoad(state.mapFlags, online_, true)) {
            SendRoute();
            ShowMapAt(first->latitude, first->longitude);
        }
        return;
    }
    // The page gets the grown route now and then, and whole at the end: a long
    // recording's route is not sent again for every segment.
    const auto now = std::chrono::steady_clock::now();
    if (message.id == WM_INDEX_DONE || now - lastRouteSent_ >= std::chrono::seconds(2))
        SendRoute();
}

void CMapPanel::SendRoute()
{
    lastRouteSent_ = std::chrono::steady_clock::now();
    if (mapView_)
        mapView_->SetRoute(RouteJson(route_));
}

void CMapPanel::RecordingClosed()
{
    route_.clear();
    mapCentre_ = {};
    if (mapView_)
        mapView_->SetRoute("[]");
    PlaceMapArea(kKindNone);
}

void CMapPanel::Follow(const PlaybackSnapshot& s)
{
    const bool forced = s.recentreSerial != mapRecentreSerial_;
    mapRecentreSerial_ = s.recentreSerial;
    if (!mapView_ || !mapView_->Ready())
        return;
    if (!ShouldRecentre(host_.ViewModel().state.mapFlags, online_, s.info.gpsValid != 0, s.info.latitude,
                        s.info.longitude, mapCentre_, forced))
        return;
    ShowMapAt(s.info.latitude, s.info.longitude);
}

} // namespace corvid
