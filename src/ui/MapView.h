// CMapView: the embedded browser of the map. It shows the program's loader page,
// switches to the map page (Leaflet over OpenStreetMap tiles) with the key text, moves
// the centre and marker, draws the recording's route and reports clicks on it.
// The page asks for its tiles through the program's own scheme: CTileFetcher gets
// them from the configured server, naming the program and its version, and keeps them
// in a bounded disk cache in the user's cache folder for at least a week.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;
class QWidget;

namespace corvid {

class CTileFetcher;
class CTileSchemeHandler;

// The page's way back to the program (the web channel's object "corvid").
class CMapBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void FrameClicked(int frame);
Q_SIGNALS:
    void frameClicked(quint32 frame);
};

struct MapViewConfig {
    QString tileUrl;       // {z}/{x}/{y} template
    QString attribution;   // HTML shown bottom-right
    QString cacheFolder;   // the tiles' and the profile's disk caches (and storage)
    qint64 cacheBytes = 200ll * 1024 * 1024; // the tiles' cache
};

class CMapView : public QObject {
    Q_OBJECT
public:
    explicit CMapView(MapViewConfig config, QObject* parent = nullptr);
    ~CMapView() override;

    // Creates the browser once as a child of the placeholder, filling it, and loads
    // the loader page; later calls only show it again.
    bool CreateBrowser(QWidget* placeholder);
    // Once per view: the loader page goes to the map page with the key text.
    bool LoadMap(const std::string& keyText);
    // Moves the centre and the marker (when ready). Before the map page has loaded the
    // newest position is kept and applied when it has.
    bool ChangeCenterPosition(double latitude, double longitude);
    // The route as RouteJson gives it; kept until the map page has loaded.
    void SetRoute(const std::string& routeJson);

    bool Ready() const { return ready_; }
    void SetReady(bool ready) { ready_ = ready; }
    bool Loaded() const { return loaded_; }
    // The map page has finished loading.
    bool MapPageLoaded() const { return mapPage_; }

    QWebEngineView* View() const { return view_; }
    CMapBridge& Bridge() { return bridge_; }
    // The tiles (made with the browser).
    CTileFetcher* Tiles() const { return tiles_; }

    // "Corvid Mono/VERSION (map view)".
    static QString UserAgent();

Q_SIGNALS:
    void mapPageLoaded();

private:
    void OnLoadFinished(bool ok);
    void Flush();

    MapViewConfig config_;
    CTileFetcher* tiles_ = nullptr;
    CTileSchemeHandler* tileScheme_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebChannel* channel_ = nullptr;
    CMapBridge bridge_;
    bool ready_ = false;
    bool loaded_ = false;
    bool mapPage_ = false;
    std::optional<std::pair<double, double>> pendingCentre_;
    std::optional<std::string> pendingRoute_;
};

} // namespace corvid
