// The main window's map: the browser in 1061 (the picture 1062 in its place while the
// map is not shown), the connectivity check off the window's thread, the map menu
// items (382, 383), recentring on position changes and the recording's route.
#pragma once

#include "app/MapRules.h"
#include "app/PanelCommand.h"
#include "platform/InternetCheck.h"
#include "platform/Messages.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QString;
class QWidget;

namespace corvid {

class CMapView;
class CWindowControls;
class IMainWindowHost;
struct PlaybackSnapshot;
struct MapCheckRelay;

class CMapPanel {
public:
    using InternetCheck = std::function<bool(const InternetCheckConfig&)>;
    using YesNoQuestion = std::function<bool(const QString& caption, const QString& text)>;
    // `checkInternet` (run on a worker thread) and `askYesNo` are the window's, read
    // each time they are needed.
    CMapPanel(IMainWindowHost& host, CWindowControls& controls, const InternetCheck& checkInternet,
              const YesNoQuestion& askYesNo);
    ~CMapPanel();

    static std::span<const PanelCommand<CMapPanel>> Commands();

    CMapView* MapView() const { return mapView_.get(); }
    // The last connectivity check's result, or the user's confirmation.
    bool Online() const { return online_; }
    // Connectivity checks still running.
    int InternetChecksRunning() const { return checksRunning_; }
    // The loaded recording's route as drawn on the map.
    const std::vector<RoutePoint>& Route() const { return route_; }

    // "[MapT]" and "[MapC]" of pcsw.ini: the tile server and the host the check asks.
    std::string tileUrl, checkHost;

    // The settings are read: the map is made, and checked for unless turned off.
    void Init();
    void SourceOpened();
    void RecordingLoaded(uint8_t kind);
    void RecordingClosed();
    // WM_INDEX_SEGMENT, WM_INDEX_DONE: a video recording's route grows by what the
    // indexing has read.
    void IndexMessage(const Message& message);
    // The shown frame's position: the map follows it.
    void Follow(const PlaybackSnapshot& snapshot);
    // The placeholder stands in for the map.
    void ShowPlaceholder();

private:
    void MapOn();
    void MapOff();
    void StartInternetCheck(bool loadMapAfter);
    void OnInternetChecked(bool online, bool loadMapAfter);
    void ShowMap(bool shown);
    void ShowMapAt(double latitude, double longitude);
    void PlaceMapArea(uint8_t kind);
    void SendRoute();

    IMainWindowHost& host_;
    const InternetCheck& checkInternet_;
    const YesNoQuestion& askYesNo_;
    QWidget* map_ = nullptr;         // 1061, the browser's place
    QWidget* placeholder_ = nullptr; // 1062
    std::unique_ptr<CMapView> mapView_;
    bool online_ = false;
    MapCentre mapCentre_;
    uint64_t mapRecentreSerial_ = 0;
    std::vector<RoutePoint> route_;
    std::chrono::steady_clock::time_point lastRouteSent_;
    int checksRunning_ = 0;
    std::shared_ptr<MapCheckRelay> checkRelay_;
};

} // namespace corvid
