// The main window: a frameless, skinned 1024 x 768 window with its title and menu
// rows, tool buttons, picture area, playback bar, lists, meters, graph and map. It
// owns the window state, routes every command, and remembers its settings in pcsw.ini.
#pragma once

#include "app/CardPresence.h"
#include "app/MainLayout.h"
#include "app/MapRules.h"
#include "app/MainViewModel.h"
#include "app/MainWindowState.h"
#include "app/RecordingLists.h"
#include "app/SourcePick.h"
#include "platform/InternetCheck.h"
#include "platform/Messages.h"
#include "record/TimeValue.h"
#include "playback/Player.h"
#include "playback/SensorGraph.h"
#include "ui/MessageEvent.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QMenu;
class QTimer;
class QTreeWidget;
class QScreen;

namespace corvid {

class IUserNotice;
class IUserPrompt;
class CComProgDLG;
class CExportDialog;
class CConfigDLG;
class CSDFormatDLG;
class CVersionDLG;
class CDSListCtrl;
class CPasswdDLG;
class CPrintDLG;
class CPrintPreviewDLG;
class CRecordingList;
class CPSliderCtrl;
class CPictureView;
class CVolSlider;
class CSensorGraphView;
class ISoundSink;
class CMapView;

// The player has a new snapshot for the window.
inline constexpr uint32_t kPlayerWake = 0x7A10;

class CCorvidDuoDlg : public QWidget {
    Q_OBJECT
public:
    struct Paths {
        std::string settingsFolder;  // where pcsw.ini and pcdv.dat live
        std::string documentsFolder; // the output folder's default parent
    };
    // The folders of this user (XDG config folder, XDG documents folder).
    static Paths UserPaths();

    CCorvidDuoDlg(Paths paths, IUserNotice& notice, QWidget* parent = nullptr);
    ~CCorvidDuoDlg() override;

    // Window initialisation: the output folder, the display check (false: the program
    // ends), the skins, the no-source look and the stored settings.
    bool InitDialog();
    // Only 96 pixels per inch in both directions is supported.
    static bool DisplayDpiSupported(double dpiX, double dpiY);

    // Runs a command of the window's command table: a menu item's number or a button's.
    void OnCommand(int control);
    // A window message (posted by a control or a worker).
    void OnMessage(const Message& message);

    // A menu of the menu buttons (200 to 204) with the enable and check rules applied;
    // the caller owns it. Items and popups are named by their command number.
    QMenu* BuildMenu(int menu);

    void SelectModel(uint8_t model);
    void ResetToNoSource();
    // The open card went away: tell the open pop-up, say so once, reset.
    void CardRemoved();

    // ---- The open flow and the lists ----
    // Open (8000, 300): the folder chooser, then OpenPick.
    void OpenCommand();
    // A source named on the command line: judged as the chooser's choice would be.
    void OpenPath(const std::string& path);
    // The open flow after the pick: the password, the list-load job, the first list.
    void OpenPick(const SourcePick& pick);
    // Tab buttons: the list of kind 1, 2 or 4.
    void ShowKind(uint8_t kind);
    void SelectAll();
    void Deselect();
    // A click on the header of a column of the recording list.
    void SortByColumn(int column);
    // Load (1070): the ticked rows into the playlist, the first one opened.
    void Load();
    // 301, 302, 303: switch to the kind's list, then Load.
    void LoadFromList(uint8_t kind);
    void ToggleTriggerDisplay();

    CViewerSession& Session() { return session_; }
    uint8_t ListKind() const { return model_.listKind; }
    const std::vector<uint16_t>& Playlist() const { return model_.playlist; }
    const std::string& SourcePath() const { return model_.sourcePath; }
    CRecordingList* RecordingList() const { return list_; }
    CDSListCtrl* PlaylistBox() const { return playlistBox_; }
    CDSListCtrl* TriggerBox() const { return triggerBox_; }

    // The folder chooser of the open command (CDirectoryDialog by default).
    DirectoryChooser chooseFolder;
    // Runs the password dialog: 1 OK, 2 cancel (its DoModal by default).
    std::function<int(CPasswdDLG&)> runPasswordDialog;
    // Called with the progress dialog just before a job runs under it.
    std::function<void(CComProgDLG&)> beforeJob;

    // ---- Playback ----
    // Opens recording `index` of list `kind` (1, 2, 4) of the open source, shows frame
    // `frame` and plays when asked; false (with the reason in `error`) when the list,
    // the recording or the frame does not exist, leaving the lists shown.
    bool StartAt(uint8_t kind, uint32_t index, uint32_t frame, bool play, std::string& error);
    CPlayer& Player() { return *player_; }
    // The snapshot on screen now.
    const PlaybackSnapshot& Shown() const { return shown_; }
    // Takes the player's newest snapshot at once (the window normally does on its wake-up).
    void TakeSnapshot();
    CPictureView* PictureView() const { return pictureView_; }
    CPictureView* HistoryView() const { return historyView_; }
    // The picture menu (210) with its greying and check marks; the caller owns it.
    QMenu* BuildPictureMenu();
    // The viewing figures: the player's and the window's (paints, A/V offsets).
    PlaybackStats Stats();
    // Where the figures are written when the window closes ("" for nowhere).
    void SetStatsPath(std::string path) { statsPath_ = std::move(path); }
    // The audio device (SDL by default, none with nullptr); before the first load.
    void SetSoundSink(std::unique_ptr<ISoundSink> sink);

    // ---- Card removal (udisks2's events; a once-a-second look without them) ----
    // The look of the fallback poll at the open card.
    void CheckCardPresent();
    // A device came or went (udisks2's monitor, CCardWatch).
    void OnDeviceEvent(const DeviceEvent& event);
    // The card whose removal the window watches.
    CCardPresence& WatchedCard() { return presence_; }

    // Writes pcsw.ini (run when the window closes).
    void SaveSettings();

    MainWindowState& State() { return model_.state; }
    const CMainViewModel& Model() const { return model_; }
    const QString& Title() const { return title_; }
    const std::string& OutputFolder() const { return outputFolder_; }
    int Attenuation() const { return attenuation_; }
    QWidget* Control(int id) const;
    bool Dragging() const;

    // ---- Printing (CorvidDuoDlgPrint.cpp) ----
    // 8003 and 305: the print dialog, then the preview; true when `id` was one of them.
    bool PrintCommand(int id);
    // Run the print dialog and the preview (their exec by default).
    std::function<int(CPrintDLG&)> runPrintDialog;
    std::function<int(CPrintPreviewDLG&)> runPrintPreview;
    // The default printer's name, "" for none (the platform's by default).
    std::function<QString()> defaultPrinterName;

    // Where links go; by default the desktop's browser.
    std::function<void(const QString& url)> openUrl;

    // ---- Map view (CorvidDuoDlgMap.cpp) ----
    CMapView* MapView() const { return mapView_.get(); }
    // The last connectivity check's result, or the user's confirmation.
    bool Online() const { return online_; }
    // Connectivity checks still running (they run off the window's thread).
    int InternetChecksRunning() const { return checksRunning_; }
    // The check itself (CheckInternet by default); runs on a worker thread.
    std::function<bool(const InternetCheckConfig&)> checkInternet;
    // A Yes/No question; true for Yes (a message box by default).
    std::function<bool(const QString& caption, const QString& text)> askYesNo;
    // The loaded recording's route as drawn on the map.
    const std::vector<RoutePoint>& Route() const { return route_; }

    // ---- History search (CorvidDuoDlgSearch.cpp) ----
    // 6020: runs the search over the loaded history recording.
    void Search();
    const std::vector<uint32_t>& SearchHits() const { return searchHits_; }
    QTreeWidget* SearchList() const { return searchList_; }
    // ---- Exports: still pictures, movies, backup, log to KML ----
    // Runs the export command `id` (373, 372, 375, 374); false for other commands.
    bool ExportCommand(int id);
    // Greys the export buttons that cannot work now.
    void RefreshExportButtons();
    // Runs an export dialog modally (its DoModal by default; tests drive it).
    std::function<int(CExportDialog&)> runExportDialog;
    // ---- Card tools (record settings, format, version information) ----
    // Commands 371 (8008), 370 and 390; false for any other command.
    bool CardToolsCommand(int id);
    void RecordSettingsCommand();
    void FormatCardCommand();
    void VersionInfoCommand();
    // Reads the open card's lists again (after a save, a format or a deletion).
    void ReloadSource();
    // The dialogs' modal runs (their DoModal by default) and their questions
    // (message boxes when null); tests drive them through these.
    std::function<int(CConfigDLG&)> runConfigDialog;
    std::function<int(CSDFormatDLG&)> runFormatDialog;
    std::function<int(CVersionDLG&)> runVersionDialog;
    IUserPrompt* toolPrompt = nullptr;
    // The backup command's outcome as the card tools read it after running it
    // (1 made); the backup flow sets it.
    int backupOutcome = 0;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateAccelerators();
    void ShowGroup(ControlGroup group, bool shown);
    void SetTitle(const std::string& title);
    void DropMenu(int button);
    void ApplyVolume();
    void SetVolume(int level);
    void ToggleMute();
    void CloseRecording();
    void CancelDrag();
    void LoadSettings();
    std::vector<uint8_t>& Selection(uint8_t kind);
    void FillList(uint8_t kind);
    void SaveTicks();
    void SetTabs(uint8_t active);
    void ShowSelectButton(bool selectAll);
    bool RunDataLoad(uint16_t index);
    void EnterPlayback();
    void OnPlaylistRow(int row);
    void OnTriggerRow(int row);
    void ViewCommand(int id);
    void ApplySnapshot(const PlaybackSnapshot& snapshot);
    void FillTriggerBox();
    void NotePaint(double ms);
    void MakePlayer();
    PlaybackRecording ShownRecording() const;
    // Runs `work` with playback stopped, given the frame that was shown; the recording
    // plays on from that frame afterwards unless the card went away meanwhile.
    void WithPlaybackStopped(const std::function<void(uint32_t frame)>& work);
    int RunExport(CExportDialog& dialog);

    // ---- Map view ----
    void CreateMapView();
    void DetachMapChecks();
    bool MapCommand(int id);
    void InitMap();
    void StartInternetCheck(bool loadMapAfter);
    void OnInternetChecked(bool online, bool loadMapAfter);
    void MapSourceOpened();
    void MapRecordingLoaded(uint8_t kind);
    void MapRecordingClosed();
    void MapFollow(const PlaybackSnapshot& snapshot);
    void ShowMap(bool shown);
    void ShowMapAt(double latitude, double longitude);
    void PlaceMapArea(uint8_t kind);
    std::unique_ptr<CMapView> mapView_;
    bool online_ = false;
    MapCentre mapCentre_;
    uint64_t mapRecentreSerial_ = 0;
    std::vector<RoutePoint> route_;
    int checksRunning_ = 0;
    std::shared_ptr<struct MapCheckRelay> checkRelay_;
    std::string tileUrl_, checkHost_; // "[MapT]", "[MapC]" of pcsw.ini

    // ---- History search ----
    void CreateSearchControls();
    bool SearchCommand(int id);
    void ClearSearch();
    void OnSearchSelection();
    void SortSearch(int column);
    QTreeWidget* searchList_ = nullptr;
    std::vector<uint32_t> searchHits_;
    std::vector<TimeValue> searchTimes_;
    int searchSortColumn_ = -1;
    bool searchSortAscending_[2] = {false, false};

    Paths paths_;
    IUserNotice& notice_;
    CMainViewModel model_;
    QString title_ = QStringLiteral("Corvid Mono");
    std::string outputFolder_;
    CViewerSession session_;
    CRecordingList* list_ = nullptr;
    QTimer* removalWatch_ = nullptr;
    bool jobRunning_ = false; // a job works on the session under the progress dialog
    // Card removal: the card watched, and a removal that waits for the running job.
    void StartCardWatch();
    void WatchCard(const SourcePick& pick);
    void CardGone();
    void FinishRemovalAfterJob();
    CCardPresence presence_;
    bool removalPending_ = false;
    CDSListCtrl* playlistBox_ = nullptr;
    CDSListCtrl* triggerBox_ = nullptr;
    int attenuation_ = 0;
    std::map<int, QWidget*> controls_;
    CPSliderCtrl* positionBar_ = nullptr;
    CVolSlider* volumeBar_ = nullptr;
    QImage background_; // picture 30000
    CQtMessageTarget target_;
    CPictureView* pictureView_ = nullptr; // 1010
    CPictureView* historyView_ = nullptr; // 6000
    std::unique_ptr<ISoundSink> sink_;
    std::unique_ptr<CPlayer> player_;
    PlaybackSnapshot shown_;
    PlaybackStats viewStats_;
    int64_t lastCountedFrame_ = -1;   // the last frame counted as shown while playing
    std::string statsPath_;
    bool viewStateApplied_ = false;

    // Mouse mode: 0x40 the button is held, 0x80 the drag moves the window, 4 it turns the view.
    int mouseMode_ = 0x80;
    QPoint pressGlobal_;
    QPoint windowAtPress_;
    bool settingsSaved_ = false;

    // ---- Sensor graph and meters (CorvidDuoDlgGraph.cpp) ----
public:
    const CSensorGraph& Graph() const { return graph_; }
    CSensorGraphView* GraphView() const { return graphView_; }
    CSensorGraphView* HistoryGraphView() const { return historyGraphView_; }

private:
    void CreateGraphControls();
    bool GraphCommand(int id);
    bool GraphMessage(const Message& message);
    void GraphRecordingLoaded();
    void GraphRecordingClosed();
    void ApplyGraphSnapshot(const PlaybackSnapshot& s);
    void SetGraphScale(uint8_t scale);
    void GraphClicked(bool history, int graphX);
    void FeedGraphFromTable(uint32_t first, uint32_t count);
    CSensorGraph graph_;
    CSensorGraphView* graphView_ = nullptr;        // 5000
    CSensorGraphView* historyGraphView_ = nullptr; // 6100
    uint64_t graphTriggerSerial_ = 0;
};

} // namespace corvid
