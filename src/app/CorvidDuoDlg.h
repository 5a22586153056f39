// The main window: a frameless, skinned 1024 x 768 window with its title and menu
// rows and tool buttons, holding the parts that make up the rest (lists, transport,
// picture, graph, search, map), each with its own controls and commands. The window
// keeps the skin and caption, the window drag, the menus, the message pump and the
// card watch; it owns the session and the player, takes the steps that change every
// part at once (open, load, close, reset), runs the window-level commands (open,
// exit, model, settings, exports, print, card tools, links) and remembers its
// settings in pcsw.ini.
#pragma once

#include "app/CardPresence.h"
#include "app/MainLayout.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/MainWindowState.h"
#include "app/MapPanel.h"
#include "app/PanelCommand.h"
#include "app/RecordingLists.h"
#include "app/SourcePick.h"
#include "app/WindowControls.h"
#include "platform/InternetCheck.h"
#include "platform/Messages.h"
#include "playback/Player.h"
#include "playback/SensorGraph.h"
#include "ui/MessageEvent.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <string>

class QMenu;
class QTimer;
class QTreeWidget;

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
class CPictureView;
class CSensorGraphView;
class ISoundSink;
class CMapView;
class CListsPanel;
class CTransportPanel;
class CPicturePanel;
class CGraphPanel;
class CSearchPanel;

// The player has a new snapshot for the window.
inline constexpr uint32_t kPlayerWake = 0x7A10;

class CCorvidDuoDlg : public QWidget, private IMainWindowHost {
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

    // Runs a command: a menu item's number or a button's, through the table of the
    // part of the window that has it.
    void OnCommand(int control) override;
    // Every command bound to its part's handler.
    const CCommandRouter& Commands() const { return commands_; }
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
    // A source named on the command line: judged as the chooser's choice would be.
    void OpenPath(const std::string& path);
    // A click on the header of a column of the recording list.
    void SortByColumn(int column);

    CViewerSession& Session() override { return session_; }
    uint8_t ListKind() const { return model_.listKind; }
    const std::vector<uint16_t>& Playlist() const { return model_.playlist; }
    const std::string& SourcePath() const { return model_.sourcePath; }
    CRecordingList* RecordingList() const;
    CDSListCtrl* PlaylistBox() const;
    CDSListCtrl* TriggerBox() const;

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
    CPlayer& Player() override { return *player_; }
    // The snapshot on screen now.
    const PlaybackSnapshot& Shown() const override { return shown_; }
    CPictureView* PictureView() const;
    CPictureView* HistoryView() const;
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
    const QString& Title() const override { return title_; }
    const std::string& OutputFolder() const { return outputFolder_; }
    int Attenuation() const;
    QWidget* Control(int id) const { return controls_.Get(id); }
    bool Dragging() const;

    // ---- Printing (CorvidDuoDlgPrint.cpp) ----
    // Run the print dialog and the preview (their exec by default).
    std::function<int(CPrintDLG&)> runPrintDialog;
    std::function<int(CPrintPreviewDLG&)> runPrintPreview;
    // The default printer's name, "" for none (the platform's by default).
    std::function<QString()> defaultPrinterName;

    // Where links go; by default the desktop's browser.
    std::function<void(const QString& url)> openUrl;

    // ---- Map view ----
    CMapView* MapView() const;
    // The last connectivity check's result, or the user's confirmation.
    bool Online() const;
    // Connectivity checks still running (they run off the window's thread).
    int InternetChecksRunning() const;
    // The check itself (CheckInternet by default); runs on a worker thread.
    CMapPanel::InternetCheck checkInternet;
    // A Yes/No question; true for Yes (a message box by default).
    CMapPanel::YesNoQuestion askYesNo;
    // The loaded recording's route as drawn on the map.
    const std::vector<RoutePoint>& Route() const;

    // ---- History search ----
    QTreeWidget* SearchList() const;

    // ---- Sensor graph and meters ----
    const CSensorGraph& Graph() const;
    CSensorGraphView* GraphView() const;
    CSensorGraphView* HistoryGraphView() const;

    // ---- Exports: still pictures, movies, backup, log to KML ----
    // Runs an export dialog modally (its DoModal by default; tests drive it).
    std::function<int(CExportDialog&)> runExportDialog;
    // ---- Card tools (record settings, format, version information) ----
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
    // The window's own commands.
    static std::span<const PanelCommand<CCorvidDuoDlg>> WindowCommands();
    // The rest of IMainWindowHost.
    CMainViewModel& ViewModel() override { return model_; }
    IUserNotice& Notice() override { return notice_; }
    int RunUnderProgress(CComProgDLG& progress) override;
    bool OpenRecording(uint16_t index) override;

    void CreateControls();
    void CreateAccelerators();
    void SetTitle(const std::string& title);
    void DropMenu(int button);
    void CloseRecording();
    void CancelDrag();
    void LoadSettings();
    bool RunDataLoad(uint16_t index);
    void EnterPlayback();
    void TakeSnapshot();
    void ApplySnapshot(const PlaybackSnapshot& snapshot);
    void MakePlayer();
    PlaybackRecording ShownRecording() const;
    // Runs `work` with playback stopped, given the frame that was shown; the recording
    // plays on from that frame afterwards unless the card went away meanwhile.
    void WithPlaybackStopped(const std::function<void(uint32_t frame)>& work);

    // ---- The open flow (CorvidDuoDlgOpen.cpp) ----
    // Open (8000, 300): the folder chooser, then OpenPick.
    void OpenCommand();
    // The open flow after the pick: the password, the list-load job, the first list.
    void OpenPick(const SourcePick& pick);
    // Reads the open card's lists again (after a save, a format or a deletion).
    void ReloadSource();

    // ---- Exports, printing, card tools ----
    // The export command `id` (373, 372, 375, 374).
    void ExportCommand(int id);
    int RunExport(CExportDialog& dialog);
    // Greys the export buttons that cannot work now.
    void RefreshExportButtons();
    // 8003 and 305: the print dialog, then the preview.
    void PrintCommand();
    void RecordSettingsCommand();
    void FormatCardCommand();
    void VersionInfoCommand();

    // ---- Card removal ----
    // The card watched, and a removal that waits for the running job.
    void StartCardWatch();
    void WatchCard(const SourcePick& pick);
    void CardGone();
    void FinishRemovalAfterJob();

    Paths paths_;
    IUserNotice& notice_;
    CMainViewModel model_;
    QString title_ = QStringLiteral("Corvid Mono");
    std::string outputFolder_;
    CViewerSession session_;
    QTimer* removalWatch_ = nullptr;
    bool jobRunning_ = false; // a job works on the session under the progress dialog
    CCardPresence presence_;
    bool removalPending_ = false;
    QImage background_; // picture 30000
    CQtMessageTarget target_;
    std::unique_ptr<ISoundSink> sink_;
    std::unique_ptr<CPlayer> player_;
    PlaybackSnapshot shown_;
    std::string statsPath_;

    // The parts of the window and the commands they run.
    CWindowControls controls_;
    CCommandRouter commands_;
    std::unique_ptr<CListsPanel> lists_;
    std::unique_ptr<CTransportPanel> transport_;
    std::unique_ptr<CPicturePanel> picture_;
    std::unique_ptr<CGraphPanel> graph_;
    std::unique_ptr<CSearchPanel> search_;
    std::unique_ptr<CMapPanel> map_;

    // Mouse mode: 0x40 the button is held, 0x80 the drag moves the window, 4 it turns the view.
    int mouseMode_ = 0x80;
    QPoint pressGlobal_;
    QPoint windowAtPress_;
};

} // namespace corvid
