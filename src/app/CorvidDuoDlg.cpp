/*
 * The frameless main window. It owns the session, the player, the sound sink and six panels
 * (picture, graph, search, map, transport, lists). Buttons, shortcuts and menu items all end in
 * OnCommand, which maps a control to its command through CommandOf and runs it from commands_; the
 * window and each panel bind their own tables there. Messages posted through target_ arrive as
 * CMessageEvent and are dispatched by OnMessage. The player's wake-up only posts, and TakeSnapshot
 * then pulls the newest PlaybackSnapshot and hands it to the panels. Loading a recording swaps the
 * visible control groups from Lists to Playback plus Picture or History, and CloseRecording and
 * ResetToNoSource swap them back.
 */
#include "app/CorvidDuoDlg.h"

#include "app/CommandTable.h"
#include "app/DataLoadJob.h"
#include "app/DirectoryDialog.h"
#include "app/GraphPanel.h"
#include "app/Links.h"
#include "app/ListsPanel.h"
#include "app/PicturePanel.h"
#include "app/SearchPanel.h"
#include "app/TransportPanel.h"
#include "app/ViewerSettings.h"
#include "jobs/ComProgDLG.h"
#include "playback/SdlSoundSink.h"
#include "playback/ViewState.h"
#include "tools/PasswdDLG.h"
#include "ui/PictureView.h"
#include "ui/SkinImages.h"
#include "ui/UserNotice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace corvid {

namespace {

// Object names carry the numeric ids, so the window, menus and actions can be found by their
// number.
QString Id(int id)
{
    return QString::number(id);
}

// The tool buttons that need an open source.
constexpr int kToolButtons[] = {8002, 8003, 8004, 8005, 8006, 8008};

} // namespace

// The settings come from SettingsFolder(); exports default to the user's documents folder as Qt
// reports it.
CCorvidDuoDlg::Paths CCorvidDuoDlg::UserPaths()
{
    Paths paths;
    paths.settingsFolder = SettingsFolder();
    paths.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    return paths;
}

// Order matters here. session_.owner points at target_ until MakePlayer hands it to the player.
// The sink must exist before MakePlayer, which takes sink_.get(). The controls must exist before
// the accelerators and panels are bound. The application-wide event filter is installed last.
CCorvidDuoDlg::CCorvidDuoDlg(Paths paths, IUserNotice& notice, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), paths_(std::move(paths)), notice_(notice),
      target_(this), controls_(this, [this](int control) { OnCommand(control); })
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(title_);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(ViewerFont(12));
    // These are the defaults for the hooks the window calls to open links, choose folders, run the
    // password dialog, check the internet and ask yes/no questions.
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    chooseFolder = CDirectoryDialog::Chooser(notice_, this);
    runPasswordDialog = [](CPasswdDLG& dialog) { return dialog.DoModal(); };
    checkInternet = [](const InternetCheckConfig& config) { return CheckInternet(config); };
    askYesNo = [this](const QString& caption, const QString& text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    session_.owner = &target_;
    StartCardWatch();
    background_ = RenderSkinPicture(30000, QSize(kClientWidth, kClientHeight));
    setWindowIcon(QIcon(QPixmap::fromImage(RenderSkinPicture(30001, QSize(16, 16)))));
    CreateControls();
    CreateAccelerators();
    sink_ = std::make_unique<CSdlSoundSink>();
    MakePlayer();
    qApp->installEventFilter(this);
}

// The filter is removed first so that no key events reach a half-destroyed window. The map and the
// player are reset before the other members, and the session stops pointing at the freed player.
CCorvidDuoDlg::~CCorvidDuoDlg()
{
    qApp->removeEventFilter(this);
    map_.reset();
    player_.reset();
    session_.owner = nullptr;
}

void CCorvidDuoDlg::MakePlayer()
{
    // The old player is destroyed before the new one is made, so only one player is ever tied to
    // the session.
    player_.reset();
    player_ = std::make_unique<CPlayer>(session_, sink_.get());
    // The wake-up only posts: the window takes the newest snapshot when it gets to it.
    player_->wake = [this] { target_.Post({kPlayerWake, 0, 0}); };
    player_->forward = &target_;
    // From here on the session's owner is the player, which forwards to target_.
    session_.owner = player_.get();
    // A new player starts with the volume and mute state the window already holds.
    player_->SetVolumeState(model_.state.volume, model_.state.muted);
}

void CCorvidDuoDlg::SetSoundSink(std::unique_ptr<ISoundSink> sink)
{
    // The sink is left unchanged while a recording is loaded, because the player attached to it
    // would be destroyed.
    if (model_.state.recordingLoaded)
        return;
    player_.reset();
    sink_ = std::move(sink);
    MakePlayer();
}

bool CCorvidDuoDlg::DisplayDpiSupported(double dpiX, double dpiY)
{
    // Only exactly 96 DPI on both axes passes. For example, 120×120 returns false, so InitDialog
    // shows the notice and fails.
    return dpiX == 96.0 && dpiY == 96.0;
}

bool CCorvidDuoDlg::InitDialog()
{
    outputFolder_ = ResolveOutputFolder(outputFolder_, paths_.documentsFolder);
    SetTitle("Corvid Mono");
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the DPI check is skipped.
    if (screen && !DisplayDpiSupported(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY())) {
        notice_.Show(QStringLiteral("Corvid Mono"),
                     QStringLiteral("現在のディスプレイ設定ではCorvidは正常に表示されない場合があります。\n"
                                    "コントロールパネルのディスプレイ設定(DPI)を確認してください。"));
        return false;
    }
    // Everything is reset first so that every group starts hidden and every tool button disabled.
    // map_->Init comes after LoadSettings because the settings fill the map's tileUrl and
    // checkHost.
    ResetToNoSource();
    LoadSettings();
    map_->Init();
    return true;
}

void CCorvidDuoDlg::CreateControls()
{
    // The title row, the menu buttons and the tool buttons are the window's own.
    for (const ControlPlace& place : MainControls())
        if (place.group == ControlGroup::Always && (place.kind == ControlKind::Button || place.id == 1001))
            controls_.Make(place.id);
    // The parts make theirs; the search reads the graph's samples.
    IMainWindowHost& host = *this;
    picture_ = std::make_unique<CPicturePanel>(host, controls_);
    graph_ = std::make_unique<CGraphPanel>(host, controls_);
    // The graph panel must be created before the search panel, which keeps a reference to its
    // graph.
    search_ = std::make_unique<CSearchPanel>(host, controls_, graph_->Graph());
    map_ = std::make_unique<CMapPanel>(host, controls_, checkInternet, askYesNo);
    transport_ = std::make_unique<CTransportPanel>(host, controls_, target_);
    lists_ = std::make_unique<CListsPanel>(host, controls_);
    // Stacking runs once, after all parts have made their controls.
    controls_.StackInLayoutOrder();

    commands_.Bind(*this, WindowCommands());
    commands_.Bind(*lists_, CListsPanel::Commands());
    commands_.Bind(*transport_, CTransportPanel::Commands());
    commands_.Bind(*picture_, CPicturePanel::Commands());
    commands_.Bind(*graph_, CGraphPanel::Commands());
    commands_.Bind(*search_, CSearchPanel::Commands());
    commands_.Bind(*map_, CMapPanel::Commands());
}

std::span<const PanelCommand<CCorvidDuoDlg>> CCorvidDuoDlg::WindowCommands()
{
    using W = CCorvidDuoDlg;
    // The entries are captureless lambdas, so the table can be constexpr. The five menu buttons
    // pass their own id to DropMenu, and the four exports share ExportCommand, which tells them
    // apart by id.
    static constexpr PanelCommand<W> kTable[] = {
        {kCmdOpen, [](W& w, int) { w.OpenCommand(); }},
        {kCmdCloseRecording, [](W& w, int) { w.CloseRecording(); }},
        {kCmdPrint, [](W& w, int) { w.PrintCommand(); }},
        {kCmdExit, [](W& w, int) { w.close(); }},
        {kCmdMinimise, [](W& w, int) { w.showMinimized(); }},
        {kCmdMenuFile, [](W& w, int id) { w.DropMenu(id); }},
        {kCmdMenuView, [](W& w, int id) { w.DropMenu(id); }},
        {kCmdMenuPlay, [](W& w, int id) { w.DropMenu(id); }},
        {kCmdMenuTools, [](W& w, int id) { w.DropMenu(id); }},
        {kCmdMenuInfo, [](W& w, int id) { w.DropMenu(id); }},
        {kCmdModelK21, [](W& w, int) { w.SelectModel(kModelK21); }},
        {kCmdModelK22, [](W& w, int) { w.SelectModel(kModelK22); }},
        {kCmdRecordSettings, [](W& w, int) { w.RecordSettingsCommand(); }},
        {kCmdFormatCard, [](W& w, int) { w.FormatCardCommand(); }},
        {kCmdVersionInfo, [](W& w, int) { w.VersionInfoCommand(); }},
        {kCmdStillExport, [](W& w, int id) { w.ExportCommand(id); }},
        {kCmdMovieExport, [](W& w, int id) { w.ExportCommand(id); }},
        {kCmdLogExport, [](W& w, int id) { w.ExportCommand(id); }},
        {kCmdBackup, [](W& w, int id) { w.ExportCommand(id); }},
        {kCmdHomePage, [](W& w, int) { w.openUrl(QString::fromUtf8(kHomePageUrl)); }},
        {kCmdMapTerms, [](W& w, int) { w.openUrl(QString::fromUtf8(kMapTermsUrl)); }},
        {kCmdMapPrivacy, [](W& w, int) { w.openUrl(QString::fromUtf8(kMapPrivacyUrl)); }},
    };
    return kTable;
}

void CCorvidDuoDlg::CreateAccelerators()
{
    for (const CommandRow& row : CommandRows()) {
        const int command = row.id;
        // Each key of a row gets its own QShortcut, so a row with two keys makes two shortcuts,
        // both running the same command id.
        for (const std::string& key : KeysOf(row)) {
            auto* shortcut = new QShortcut(QKeySequence::fromString(QString::fromStdString(key)), this);
            shortcut->setObjectName(QStringLiteral("accel-%1").arg(command));
            connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
        }
    }
}

// The window has no system frame, so paintEvent draws title_ itself; update() repaints it.
void CCorvidDuoDlg::SetTitle(const std::string& title)
{
    title_ = QString::fromStdString(title);
    setWindowTitle(title_);
    update();
}

void CCorvidDuoDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, background_);
    painter.setFont(ViewerFont(15, true));
    painter.setPen(QColor(230, 230, 230));
    // The skin picture fills the client area, and the title is drawn over it at the caption
    // position.
    painter.drawText(QRect(kCaptionX, kCaptionY, 900, 20), Qt::AlignLeft | Qt::AlignTop, title_);
}

// ---- commands and messages ---------------------------------------------------------

void CCorvidDuoDlg::OnCommand(int control)
{
    // A button runs its command's row.
    commands_.Run(CommandOf(control));
}

// Index messages go to both the graph and the map. Slider positions reach the player only while a
// recording is loaded. Unknown ids are dropped.
void CCorvidDuoDlg::OnMessage(const Message& message)
{
    switch (message.id) {
    case WM_INDEX_SEGMENT:
    case WM_INDEX_DONE:
        graph_->IndexMessage(message);
        map_->IndexMessage(message);
        break;
    case WM_VOLUME_SLIDER:
        transport_->VolumeSliderMoved(message.wParam);
        break;
    case WM_FORMAT_STARTED:
        model_.state.removalNoticeShown = true;
        break;
    case WM_POSITION_SLIDER:
        if (model_.state.recordingLoaded)
            player_->Post(message);
        break;
    case kPlayerWake:
        TakeSnapshot();
        break;
    default:
        break;
    }
}

bool CCorvidDuoDlg::event(QEvent* event)
{
    // Posted messages are consumed here; every other event takes Qt's normal path.
    if (event->type() == CMessageEvent::EventType()) {
        OnMessage(static_cast<CMessageEvent*>(event)->message);
        return true;
    }
    return QWidget::event(event);
}

// beforeJob, when set, sees the dialog before it runs. jobRunning_ is true only while the modal
// loop runs.
int CCorvidDuoDlg::RunUnderProgress(CComProgDLG& progress)
{
    if (beforeJob)
        beforeJob(progress);
    jobRunning_ = true;
    const int result = progress.DoModal();
    jobRunning_ = false;
    return result;
}

// ---- the window's states -------------------------------------------------------------

void CCorvidDuoDlg::SelectModel(uint8_t model)
{
    // When a recording is loaded, command 1071 runs before the model changes. K21 also hides the
    // night controls.
    if (model_.state.recordingLoaded)
        OnCommand(1071);
    model_.state.model = model;
    SetTitle(WindowTitle(model));
    if (model == kModelK21)
        picture_->HideNight();
    update();
}

bool CCorvidDuoDlg::OpenRecording(uint16_t index)
{
    // Another playlist entry replaces the recording that plays.
    const bool switching = model_.state.recordingLoaded;
    // The player is detached before the session drops its recording, so it never reads a closed
    // recording.
    if (switching) {
        player_->Detach();
        session_.CloseRecording();
    }
    if (!RunDataLoad(index)) {
        // The recording that was open is closed now: back to the lists.
        if (switching)
            CloseRecording();
        return false;
    }
    EnterPlayback();
    return true;
}

bool CCorvidDuoDlg::RunDataLoad(uint16_t index)
{
    CDataLoadJob job(session_, model_.listKind, index);
    CComProgDLG progress(this);
    progress.SetupDataLoad(job, model_.state.sourceIsCard);
    // Only a result of 1 counts as loaded; any other result closes whatever the job left open in
    // the session.
    if (RunUnderProgress(progress) != 1) {
        session_.CloseRecording();
        return false;
    }
    return true;
}

void CCorvidDuoDlg::EnterPlayback()
{
    const uint8_t kind = model_.listKind;
    // History recordings never count as having sound, whatever the video reports.
    model_.RecordingLoaded(kind, kind != kKindHistory && session_.video.HasSound() != 0);
    controls_.ShowGroup(ControlGroup::Lists, false);
    controls_.ShowGroup(ControlGroup::Playback, true);
    controls_.ShowGroup(kind == kKindHistory ? ControlGroup::History : ControlGroup::Picture, true);
    lists_->RecordingLoaded();
    transport_->RecordingLoaded(session_.params.frameCount, model_.state.recordingHasSound);
    picture_->RecordingLoaded(kind, model_.state.model, int(session_.params.pictureWidth),
                              int(session_.params.pictureHeight));
    graph_->RecordingLoaded();
    search_->Clear();
    map_->RecordingLoaded(kind);
    // The player is attached only after every panel is set up for the recording. The snapshot that
    // follows shows its first state.
    player_->Attach(ShownRecording());
    RefreshExportButtons();
    TakeSnapshot();
    update();
}

void CCorvidDuoDlg::CloseRecording()
{
    // Nothing happens when no recording is loaded, so ResetToNoSource can call this
    // unconditionally.
    if (!model_.state.recordingLoaded)
        return;
    player_->Detach();
    session_.CloseRecording();
    graph_->RecordingClosed();
    picture_->RecordingClosed();
    transport_->EnableButtons(false);
    TakeSnapshot();
    // The model decides whether to offer "select all" from whether every list entry is ticked.
    const bool offerSelectAll = model_.RecordingClosed(lists_->AllTicked());
    RefreshExportButtons();
    transport_->ResetSlider();
    for (ControlGroup group : {ControlGroup::Playback, ControlGroup::Picture, ControlGroup::History,
                               ControlGroup::Night})
        controls_.ShowGroup(group, false);
    picture_->ShowBackground();
    map_->RecordingClosed();
    lists_->RecordingClosed();
    // The lists come back only while a source is still open; after a reset they stay hidden.
    if (model_.state.sourceOpen) {
        controls_.ShowGroup(ControlGroup::Lists, true);
        lists_->ShowSelectButton(offerSelectAll);
    }
    update();
}

void CCorvidDuoDlg::ResetToNoSource()
{
    // The recording is closed first, then the source, then the model and lists are cleared. This
    // order matches CloseRecording's detach-before-close rule.
    CloseRecording();
    if (model_.state.sourceOpen) {
        search_->Clear();
        session_.CloseAll();
    }
    model_.SourceClosed();
    lists_->ClearLists();
    for (int id : kToolButtons)
        Control(id)->setEnabled(false);
    transport_->EnableButtons(false);
    picture_->HideNight();
    if (Dragging())
        CancelDrag();
    for (ControlGroup group : {ControlGroup::Lists, ControlGroup::Playback, ControlGroup::Night,
                               ControlGroup::Picture, ControlGroup::History, ControlGroup::Map})
        controls_.ShowGroup(group, false);
    picture_->ShowBackground();
    map_->ShowPlaceholder();
    map_->RecordingClosed();
    SetTitle("Corvid Mono");
    update();
}

void CCorvidDuoDlg::CardRemoved()
{
    // Any open modal dialog is told of the removal even when the source is not a card, so the
    // dialog can react on its own.
    if (QWidget* popup = QApplication::activeModalWidget())
        QCoreApplication::postEvent(popup, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
    if (!model_.state.sourceIsCard)
        return;
    SetTitle("Corvid Mono");
    // The notice appears once. removalNoticeShown is also set when formatting starts, so pulling
    // the card during a format shows nothing.
    if (!model_.state.removalNoticeShown)
        notice_.Show(QStringLiteral("エラー"), QStringLiteral("SDカードが抜かれました。"), true);
    model_.state.removalNoticeShown = true;
    ResetToNoSource();
}

// ---- menus --------------------------------------------------------------------------

QMenu* CCorvidDuoDlg::BuildMenu(int menu)
{
    // A fresh menu is built on every drop, so enabled and checked states reflect model_.state at
    // that moment. fill is a std::function because it must call itself for popups.
    auto* root = new QMenu(this);
    root->setObjectName(Id(menu));
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* into,
                                                                         const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            if (entry.kind == MenuEntry::Separator) {
                into->addSeparator();
            } else if (entry.kind == MenuEntry::Popup) {
                QMenu* sub = into->addMenu(QString::fromUtf8(entry.text));
                sub->setObjectName(Id(entry.id));
                sub->menuAction()->setObjectName(Id(entry.id));
                sub->menuAction()->setEnabled(MenuItemRule(entry.id, model_.state).enabled);
                fill(sub, entry.entries);
            } else {
                // Every Item id in a layout needs a row here; the row is used without a null
                // check.
                const CommandRow* row = FindCommand(entry.id);
                QString text = QString::fromUtf8(row->text);
                // The key follows a tab, so for example "開く" with "Ctrl+O" shows as "開く\tCtrl+O".
                if (const std::string key = MenuKeyText(row->keys); !key.empty())
                    text += QStringLiteral("\t") + QString::fromStdString(key);
                QAction* action = into->addAction(text);
                const int id = entry.id;
                action->setObjectName(Id(id));
                const MenuItemState rule = MenuItemRule(id, model_.state);
                action->setEnabled(rule.enabled);
                // Only items whose rule says checked are made checkable; the rest stay plain
                // actions.
                if (rule.checked) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            }
        }
    };
    fill(root, MenuLayout(menu));
    return root;
}

void CCorvidDuoDlg::DropMenu(int button)
{
    QWidget* widget = Control(button);
    // The menu number follows the button's offset from kCmdMenuFile. For example, kCmdMenuFile
    // gives 200 and kCmdMenuFile + 2 gives 202.
    QMenu* menu = BuildMenu(200 + (button - kCmdMenuFile));
    // exec() blocks until the menu closes; the menu is then deleted and the button repainted.
    menu->exec(widget->mapToGlobal(QPoint(0, widget->height())));
    delete menu;
    widget->update();
}

// ---- mouse and keys -----------------------------------------------------------------

void CCorvidDuoDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const bool inPicture = p.x() >= kPictureLeft && p.x() <= kPictureRight && p.y() >= kPictureTop &&
                           p.y() <= kPictureBottom;
    // 0x40 marks a left press as held, and mouseMoveEvent moves the window only when 0x80 is set.
    if (model_.state.recordingLoaded && model_.state.viewMode == kViewModeDrag && inPicture)
        mouseMode_ = 0x40 | 4; // the renderer takes the view drag
    else
        mouseMode_ = 0x40 | 0x80;
    // The press point and the window position are kept so that each move applies the cursor's
    // total travel since the press.
    pressGlobal_ = event->globalPosition().toPoint();
    windowAtPress_ = pos();
}

void CCorvidDuoDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!Dragging())
        return;
    if (mouseMode_ & 0x80)
        move(windowAtPress_ + (event->globalPosition().toPoint() - pressGlobal_));
}

void CCorvidDuoDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the held bit is cleared; the mode bits stay until the next press.
    if (event->button() == Qt::LeftButton)
        mouseMode_ &= ~0x40;
}

bool CCorvidDuoDlg::Dragging() const
{
    // A drag held by the picture panel also counts. picture_ is checked because it does not exist
    // before CreateControls.
    return (mouseMode_ & 0x40) != 0 || (picture_ && picture_->Dragging());
}

void CCorvidDuoDlg::CancelDrag()
{
    picture_->CancelDrag();
    mouseMode_ &= ~0x40;
    pressGlobal_ = windowAtPress_ = QPoint();
    update();
}

bool CCorvidDuoDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Return, Enter and Escape are eaten for every widget of this window, both as key presses and
    // as shortcut overrides.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets in other windows, such as separate dialogs, keep these keys.
        if (widget && widget->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
            if (key == Qt::Key_Escape) {
                // Escape cancels a drag only on the KeyPress, so a single press cancels once.
                if (event->type() == QEvent::KeyPress && Dragging())
                    CancelDrag();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- settings -----------------------------------------------------------------------

void CCorvidDuoDlg::LoadSettings()
{
    // The settings are filled with the current values before loading and then copied back field by
    // field.
    ViewerSettings settings;
    settings.outputFolder = outputFolder_;
    settings.volume = model_.state.volume;
    settings.muted = model_.state.muted;
    settings.mapFlags = model_.state.mapFlags;
    settings.tileUrl = map_->tileUrl;
    settings.checkHost = map_->checkHost;
    LoadViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect();
    // The stored position is used only when StoredPositionApplies accepts it for the current
    // virtual screen size.
    if (StoredPositionApplies(settings, virtualScreen.width(), virtualScreen.height()))
        move(settings.left, settings.top);
    outputFolder_ = settings.outputFolder;
    model_.state.volume = settings.volume;
    model_.state.mapFlags = settings.mapFlags;
    map_->tileUrl = settings.tileUrl;
    map_->checkHost = settings.checkHost;
    model_.state.muted = settings.muted;
    transport_->ShowVolumeState();
    // The picture view as it was left (the first recording loaded takes it over).
    PictureView()->Renderer().LoadViewState(paths_.settingsFolder + "/" + kViewStateFile);
}

void CCorvidDuoDlg::SaveSettings()
{
    ViewerSettings settings;
    const QRect frame = frameGeometry();
    settings.hasPosition = true;
    settings.left = frame.x();
    settings.top = frame.y();
    settings.width = frame.width();
    settings.height = frame.height();
    settings.outputFolder = outputFolder_;
    settings.volume = model_.state.volume;
    settings.muted = model_.state.muted;
    settings.mapFlags = model_.state.mapFlags;
    settings.tileUrl = map_->tileUrl;
    settings.checkHost = map_->checkHost;
    SaveViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    PictureView()->Renderer().SaveViewState(paths_.settingsFolder + "/" + kViewStateFile);
}

void CCorvidDuoDlg::closeEvent(QCloseEvent* event)
{
    // Playback statistics are written only when a stats path was given at start.
    if (!statsPath_.empty())
        WritePlaybackStats(statsPath_, Stats());
    // The player is detached before the settings and view state are saved.
    player_->Detach();
    SaveSettings();
    QWidget::closeEvent(event);
}

// ---- playback --------------------------------------------------------------------

void CCorvidDuoDlg::TakeSnapshot()
{
    ApplySnapshot(player_->TakeSnapshot());
}

void CCorvidDuoDlg::ApplySnapshot(const PlaybackSnapshot& s)
{
    // A picture counts as new when either its serial or the picture itself changed; triggers are
    // compared by serial only.
    const bool newPicture = s.pictureSerial != shown_.pictureSerial || s.picture != shown_.picture;
    const bool newTriggers = s.triggerSerial != shown_.triggerSerial;
    // shown_ is updated before the panels run; StartAt later reads its frameCount.
    shown_ = s;
    // The graph sees every snapshot, including unloaded ones; the other panels see loaded ones
    // only.
    graph_->ApplySnapshot(s);
    if (!s.loaded)
        return;
    picture_->ApplySnapshot(s, newPicture);
    transport_->ApplySnapshot(s, newTriggers);
    if (newTriggers)
        lists_->TriggersChanged();
    map_->Follow(s);
}

PlaybackStats CCorvidDuoDlg::Stats()
{
    // The player's counters are combined with the picture panel's drawing counters.
    PlaybackStats stats = player_->Stats();
    const PlaybackStats& view = picture_->ViewStats();
    stats.framesShown = view.framesShown;
    stats.paintMs = view.paintMs;
    stats.avOffsetsMs = view.avOffsetsMs;
    return stats;
}

QMenu* CCorvidDuoDlg::BuildPictureMenu()
{
    return picture_->BuildPictureMenu();
}

bool CCorvidDuoDlg::StartAt(uint8_t kind, uint32_t index, uint32_t frame, bool play, std::string& error)
{
    if (!model_.state.sourceOpen) {
        error = "the source could not be opened";
        return false;
    }
    if (kind != kKindContinuous && kind != kKindEvent && kind != kKindHistory) {
        error = "unknown list";
        return false;
    }
    // For example, with 5 recordings in the list, index 5 fails with "(it has 5)".
    const size_t count = session_.source.Count(kind);
    if (index >= count) {
        error = "no recording " + std::to_string(index) + " in that list (it has " + std::to_string(count) + ")";
        return false;
    }
    // The recording is loaded by the same commands the user would run: the list's tab, a single
    // tick, then Load.
    OnCommand(TabOfKind(kind));
    // Only the asked-for recording is ticked and loaded.
    lists_->TickOnly(long(index));
    OnCommand(kCmdLoad);
    if (!model_.state.recordingLoaded) {
        error = "the recording could not be loaded";
        return false;
    }
    // With 300 frames, frame 300 fails; the loaded recording is then handed to command 1071.
    if (frame >= shown_.frameCount) {
        error = "frame " + std::to_string(frame) + " is beyond the recording's " + std::to_string(shown_.frameCount) +
                " frames";
        OnCommand(1071);
        return false;
    }
    // Frame 0 needs no jump. The play command is posted after the jump, so the player receives
    // them in that order.
    if (frame > 0)
        player_->Post({kPlayerJump, frame, 0});
    if (play)
        player_->Post({kCmdPlay, 0, 0});
    return true;
}

// ---- the parts' controls as the tests and the exports see them ------------------------

void CCorvidDuoDlg::SortByColumn(int column) { lists_->SortByColumn(column); }
// These accessors only hand out the parts' own controls.
CRecordingList* CCorvidDuoDlg::RecordingList() const { return lists_->RecordingList(); }
CDSListCtrl* CCorvidDuoDlg::PlaylistBox() const { return lists_->PlaylistBox(); }
CDSListCtrl* CCorvidDuoDlg::TriggerBox() const { return lists_->TriggerBox(); }
CPictureView* CCorvidDuoDlg::PictureView() const { return picture_->PictureView(); }
CPictureView* CCorvidDuoDlg::HistoryView() const { return picture_->HistoryView(); }
int CCorvidDuoDlg::Attenuation() const { return transport_->Attenuation(); }
CMapView* CCorvidDuoDlg::MapView() const { return map_->MapView(); }
bool CCorvidDuoDlg::Online() const { return map_->Online(); }
int CCorvidDuoDlg::InternetChecksRunning() const { return map_->InternetChecksRunning(); }
const std::vector<RoutePoint>& CCorvidDuoDlg::Route() const { return map_->Route(); }
QTreeWidget* CCorvidDuoDlg::SearchList() const { return search_->SearchList(); }
const CSensorGraph& CCorvidDuoDlg::Graph() const { return graph_->Graph(); }
CSensorGraphView* CCorvidDuoDlg::GraphView() const { return graph_->GraphView(); }
CSensorGraphView* CCorvidDuoDlg::HistoryGraphView() const { return graph_->HistoryGraphView(); }

} // namespace corvid
