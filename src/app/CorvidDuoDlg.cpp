#include "app/CorvidDuoDlg.h"

#include "app/CardPresence.h"
#include "app/DirectoryDialog.h"
#include "app/Links.h"
#include "app/CommandTable.h"
#include "app/PictureMenu.h"
#include "app/ViewerSettings.h"
#include "ui/MapView.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgButton.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/PSliderCtrl.h"
#include "ui/PictureArea.h"
#include "ui/PictureView.h"
#include "playback/SdlSoundSink.h"
#include "playback/ViewState.h"
#include "ui/RecordingList.h"
#include "ui/SkinImages.h"
#include "ui/UserNotice.h"
#include "ui/VolSlider.h"
#include "tools/PasswdDLG.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace corvid {

namespace {

QString Id(int id)
{
    return QString::number(id);
}

// The tool buttons that need an open source.
constexpr int kToolButtons[] = {8002, 8003, 8004, 8005, 8006, 8008};

} // namespace

CCorvidDuoDlg::Paths CCorvidDuoDlg::UserPaths()
{
    Paths paths;
    paths.settingsFolder = SettingsFolder();
    paths.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    return paths;
}

CCorvidDuoDlg::CCorvidDuoDlg(Paths paths, IUserNotice& notice, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), paths_(std::move(paths)), notice_(notice),
      target_(this)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(title_);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(ViewerFont(12));
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    chooseFolder = CDirectoryDialog::Chooser(notice_, this);
    runPasswordDialog = [](CPasswdDLG& dialog) { return dialog.DoModal(); };
    session_.owner = &target_;
    StartCardWatch();
    background_ = RenderSkinPicture(30000, QSize(kClientWidth, kClientHeight));
    setWindowIcon(QIcon(QPixmap::fromImage(RenderSkinPicture(30001, QSize(16, 16)))));
    CreateControls();
    CreateGraphControls();
    CreateSearchControls();
    CreateMapView();
    CreateAccelerators();
    sink_ = std::make_unique<CSdlSoundSink>();
    MakePlayer();
    qApp->installEventFilter(this);
}

CCorvidDuoDlg::~CCorvidDuoDlg()
{
    qApp->removeEventFilter(this);
    DetachMapChecks();
    player_.reset();
    session_.owner = nullptr;
}

void CCorvidDuoDlg::MakePlayer()
{
    player_.reset();
    player_ = std::make_unique<CPlayer>(session_, sink_.get());
    // The wake-up only posts: the window takes the newest snapshot when it gets to it.
    player_->wake = [this] { target_.Post({kPlayerWake, 0, 0}); };
    player_->forward = &target_;
    session_.owner = player_.get();
    player_->SetVolumeState(model_.state.volume, model_.state.muted);
}

void CCorvidDuoDlg::SetSoundSink(std::unique_ptr<ISoundSink> sink)
{
    if (model_.state.recordingLoaded)
        return;
    player_.reset();
    sink_ = std::move(sink);
    MakePlayer();
}

bool CCorvidDuoDlg::DisplayDpiSupported(double dpiX, double dpiY)
{
    return dpiX == 96.0 && dpiY == 96.0;
}

bool CCorvidDuoDlg::InitDialog()
{
    outputFolder_ = ResolveOutputFolder(outputFolder_, paths_.documentsFolder);
    SetTitle("Corvid Mono");
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen && !DisplayDpiSupported(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY())) {
        notice_.Show(QStringLiteral("Corvid Mono"),
                     QStringLiteral("現在のディスプレイ設定ではCorvidは正常に表示されない場合があります。\n"
                                    "コントロールパネルのディスプレイ設定(DPI)を確認してください。"));
        return false;
    }
    ResetToNoSource();
    LoadSettings();
    InitMap();
    return true;
}

void CCorvidDuoDlg::CreateControls()
{
    for (const ControlPlace& place : MainControls()) {
        QWidget* widget = nullptr;
        const QSize size(place.w, place.h);
        switch (place.kind) {
        case ControlKind::Button:
        case ControlKind::CheckButton:
        case ControlKind::Tab: {
            CImgButton* button = place.kind == ControlKind::Button ? new CImgButton(this)
                                 : place.kind == ControlKind::Tab  ? static_cast<CImgButton*>(new CImgTab(this))
                                                                   : new CImgCheckButton(this);
            button->SetPictures(LoadButtonPictures(place.pictureBase, size));
            if (place.text)
                button->setAccessibleName(QString::fromUtf8(place.text));
            const int id = place.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
            widget = button;
            break;
        }
        case ControlKind::Picture: {
            auto* picture = new CPictureArea(this);
            picture->SetPicture(RenderSkinPicture(place.pictureBase, size));
            widget = picture;
            break;
        }
        case ControlKind::Region:
            if (place.id == 1010 || place.id == 6000) {
                auto* view = new CPictureView(this);
                view->painted = [this](double ms) { NotePaint(ms); };
                if (place.id == 1010) {
                    pictureView_ = view;
                    view->contextMenu = [this](QPoint at) {
                        QMenu* menu = BuildPictureMenu();
                        menu->exec(at);
                        delete menu;
                    };
                } else {
                    historyView_ = view;
                }
                widget = view;
                break;
            }
            // Filled by the lists, the graph, the search and the map.
            widget = new QWidget(this);
            break;
        case ControlKind::Label: {
            auto* label = new QLabel(place.text ? QString::fromUtf8(place.text) : QString(), this);
            label->setStyleSheet(QStringLiteral("color: rgb(230,230,230);"));
            widget = label;
            break;
        }
        case ControlKind::PositionBar:
            positionBar_ = new CPSliderCtrl(this);
            positionBar_->SetPictures(RenderSkinPicture(place.pictureBase, QSize(PositionBar::kBackgroundWidth, place.h)),
                                      RenderSkinPicture(place.pictureBase + 1));
            positionBar_->SetOwner(&target_);
            widget = positionBar_;
            break;
        case ControlKind::ReportList:
            list_ = new CRecordingList(this);
            connect(list_, &CRecordingList::ColumnClicked, this, &CCorvidDuoDlg::SortByColumn);
            widget = list_;
            break;
        case ControlKind::ListBox: {
            auto* box = new CDSListCtrl(this);
            if (place.id == 1090) {
                playlistBox_ = box;
                connect(box, &QListWidget::currentRowChanged, this, &CCorvidDuoDlg::OnPlaylistRow);
            } else {
                triggerBox_ = box;
                connect(box, &QListWidget::currentRowChanged, this, &CCorvidDuoDlg::OnTriggerRow);
            }
            widget = box;
            break;
        }
        case ControlKind::VolumeBar:
            volumeBar_ = new CVolSlider(this);
            volumeBar_->SetPictures(RenderSkinPicture(place.pictureBase, size), RenderSkinPicture(place.pictureBase + 1));
            volumeBar_->SetOwner(&target_);
            widget = volumeBar_;
            break;
        }
        widget->setObjectName(Id(place.id));
        widget->setGeometry(place.x, place.y, place.w, place.h);
        if (const char* tip = ButtonTooltip(place.id))
            widget->setToolTip(QString::fromUtf8(tip));
        controls_[place.id] = widget;
    }
}

void CCorvidDuoDlg::CreateAccelerators()
{
    for (const CommandRow& row : CommandRows()) {
        const int command = row.id;
        for (const std::string& key : KeysOf(row)) {
            auto* shortcut = new QShortcut(QKeySequence::fromString(QString::fromStdString(key)), this);
            shortcut->setObjectName(QStringLiteral("accel-%1").arg(command));
            connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
        }
    }
}

QWidget* CCorvidDuoDlg::Control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CCorvidDuoDlg::ShowGroup(ControlGroup group, bool shown)
{
    for (const ControlPlace& place : MainControls())
        if (place.group == group)
            Control(place.id)->setVisible(shown);
}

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
    painter.drawText(QRect(kCaptionX, kCaptionY, 900, 20), Qt::AlignLeft | Qt::AlignTop, title_);
}

// ---- commands -----------------------------------------------------------------------

void CCorvidDuoDlg::OnCommand(int control)
{
    // A button runs its command's row.
    const int id = CommandOf(control);
    if (GraphCommand(id) || MapCommand(id) || SearchCommand(id) || ExportCommand(id) || CardToolsCommand(id))
        return;
    if (std::find(TransportCommands().begin(), TransportCommands().end(), id) != TransportCommands().end()) {
        if (model_.state.recordingLoaded)
            player_->Post({uint32_t(id), 0, 0});
        return;
    }
    if (PrintCommand(id))
        return;
    switch (id) {
    case 7000:
    case 7001:
    case 7002:
    case 7003:
    case 7004:
        DropMenu(id);
        break;
    case 306:
        close();
        break;
    case 1002:
        showMinimized();
        break;
    case 400:
        SelectModel(kModelK21);
        break;
    case 401:
        SelectModel(kModelK22);
        break;
    case 360:
        SetVolume(VolumeDown(model_.state.volume));
        break;
    case 361:
        SetVolume(VolumeUp(model_.state.volume));
        break;
    case 362:
        ToggleMute();
        break;
    case 304:
        CloseRecording();
        break;
    case 300:
        OpenCommand();
        break;
    case 1070:
        Load();
        break;
    case 301:
        LoadFromList(kKindEvent);
        break;
    case 302:
        LoadFromList(kKindContinuous);
        break;
    case 303:
        LoadFromList(kKindHistory);
        break;
    case 1020:
    case 1021:
    case 1022:
        ShowKind(KindOfTab(id));
        break;
    case 1110:
        SelectAll();
        break;
    case 1111:
        Deselect();
        break;
    case 1024:
        ToggleTriggerDisplay();
        break;
    case 501:
    case 505:
    case 506:
    case 507:
    case 508:
    case 509:
        ViewCommand(id);
        break;
    case 512:
        if (model_.state.recordingLoaded)
            player_->Post({512, 0, 0});
        break;
    case 391:
        openUrl(QString::fromUtf8(kHomePageUrl));
        break;
    case 392:
        openUrl(QString::fromUtf8(kMapTermsUrl));
        break;
    case 393:
        openUrl(QString::fromUtf8(kMapPrivacyUrl));
        break;
    // The graph (330 to 333, 5020 to 5022), the exports (8002 to
    // 8006, 305, 372 to 375) and the card tools (8008, 370, 371, 390) are routed here
    // by their parts of the window as they grow.
    default:
        break;
    }
}

void CCorvidDuoDlg::OnMessage(const Message& message)
{
    if (GraphMessage(message))
        return;
    switch (message.id) {
    case WM_VOLUME_SLIDER:
        model_.state.volume = ClampVolume(static_cast<int>(std::min<uint64_t>(message.wParam, 1000)));
        if (!model_.state.muted)
            ApplyVolume();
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
    if (event->type() == CMessageEvent::EventType()) {
        OnMessage(static_cast<CMessageEvent*>(event)->message);
        return true;
    }
    return QWidget::event(event);
}

void CCorvidDuoDlg::SelectModel(uint8_t model)
{
    if (model_.state.recordingLoaded)
        OnCommand(1071);
    model_.state.model = model;
    SetTitle(WindowTitle(model));
    if (model == kModelK21)
        Control(3000)->hide();
    update();
}

void CCorvidDuoDlg::CloseRecording()
{
    if (!model_.state.recordingLoaded)
        return;
    player_->Detach();
    session_.CloseRecording();
    GraphRecordingClosed();
    pictureView_->Clear();
    historyView_->Clear();
    for (int command : TransportCommands())
        Control(FindCommand(command)->button)->setEnabled(false);
    TakeSnapshot();
    bool allTicked = list_->RowCount() > 0;
    for (int i = 0; i < list_->RowCount(); ++i)
        allTicked = allTicked && list_->Ticked(i);
    const bool offerSelectAll = model_.RecordingClosed(allTicked);
    RefreshExportButtons();
    positionBar_->Reset();
    ShowGroup(ControlGroup::Playback, false);
    ShowGroup(ControlGroup::Picture, false);
    ShowGroup(ControlGroup::History, false);
    ShowGroup(ControlGroup::Night, false);
    Control(1011)->show();
    MapRecordingClosed();
    static_cast<CImgCheckButton*>(Control(1024))->SetOn(false);
    if (model_.state.sourceOpen) {
        ShowGroup(ControlGroup::Lists, true);
        ShowSelectButton(offerSelectAll);
    }
    update();
}

void CCorvidDuoDlg::SetVolume(int level)
{
    model_.state.volume = level;
    volumeBar_->DrawAt(level - kVolumeMin);
    if (!model_.state.muted)
        ApplyVolume();
}

void CCorvidDuoDlg::ApplyVolume()
{
    attenuation_ = model_.state.muted ? kSilence : VolumeAttenuation(model_.state.volume);
    if (player_)
        player_->SetVolumeState(model_.state.volume, model_.state.muted);
}

void CCorvidDuoDlg::ToggleMute()
{
    model_.state.muted = !model_.state.muted;
    ApplyVolume();
    static_cast<CImgCheckButton*>(Control(4000))->SetOn(model_.state.muted);
}

void CCorvidDuoDlg::ResetToNoSource()
{
    CloseRecording();
    if (model_.state.sourceOpen) {
        // The graph data is cleared here as it grows.
        ClearSearch();
        session_.CloseAll();
        list_->Clear();
    }
    model_.SourceClosed();
    playlistBox_->clear();
    triggerBox_->clear();
    for (int id : kToolButtons)
        Control(id)->setEnabled(false);
    for (int command : TransportCommands())
        Control(FindCommand(command)->button)->setEnabled(false);
    Control(3000)->hide();
    if (Dragging())
        CancelDrag();
    for (ControlGroup group : {ControlGroup::Lists, ControlGroup::Playback, ControlGroup::Night,
                               ControlGroup::Picture, ControlGroup::History, ControlGroup::Map})
        ShowGroup(group, false);
    Control(1011)->show();
    Control(1062)->show();
    MapRecordingClosed();
    SetTitle("Corvid Mono");
    update();
}

void CCorvidDuoDlg::CardRemoved()
{
    if (QWidget* popup = QApplication::activeModalWidget())
        QCoreApplication::postEvent(popup, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
    if (!model_.state.sourceIsCard)
        return;
    SetTitle("Corvid Mono");
    if (!model_.state.removalNoticeShown)
        notice_.Show(QStringLiteral("エラー"), QStringLiteral("SDカードが抜かれました。"), true);
    model_.state.removalNoticeShown = true;
    ResetToNoSource();
}

// ---- menus --------------------------------------------------------------------------

QMenu* CCorvidDuoDlg::BuildMenu(int menu)
{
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
                const CommandRow* row = FindCommand(entry.id);
                QString text = QString::fromUtf8(row->text);
                if (const std::string key = MenuKeyText(row->keys); !key.empty())
                    text += QStringLiteral("\t") + QString::fromStdString(key);
                QAction* action = into->addAction(text);
                const int id = entry.id;
                action->setObjectName(Id(id));
                const MenuItemState rule = MenuItemRule(id, model_.state);
                action->setEnabled(rule.enabled);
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
    QMenu* menu = BuildMenu(200 + (button - 7000));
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
    if (model_.state.recordingLoaded && model_.state.viewMode == kViewModeDrag && inPicture)
        mouseMode_ = 0x40 | 4; // the renderer takes the view drag
    else
        mouseMode_ = 0x40 | 0x80;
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
    if (event->button() == Qt::LeftButton)
        mouseMode_ &= ~0x40;
}

bool CCorvidDuoDlg::Dragging() const
{
    return (mouseMode_ & 0x40) != 0 || (pictureView_ && pictureView_->Dragging());
}

void CCorvidDuoDlg::CancelDrag()
{
    pictureView_->CancelDrag();
    mouseMode_ &= ~0x40;
    pressGlobal_ = windowAtPress_ = QPoint();
    update();
}

bool CCorvidDuoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
            if (key == Qt::Key_Escape) {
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
    ViewerSettings settings;
    settings.outputFolder = outputFolder_;
    settings.volume = model_.state.volume;
    settings.muted = model_.state.muted;
    settings.mapFlags = model_.state.mapFlags;
    settings.tileUrl = tileUrl_;
    settings.checkHost = checkHost_;
    LoadViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect();
    if (StoredPositionApplies(settings, virtualScreen.width(), virtualScreen.height()))
        move(settings.left, settings.top);
    outputFolder_ = settings.outputFolder;
    model_.state.volume = settings.volume;
    model_.state.mapFlags = settings.mapFlags;
    tileUrl_ = settings.tileUrl;
    checkHost_ = settings.checkHost;
    model_.state.muted = settings.muted;
    static_cast<CImgCheckButton*>(Control(4000))->SetOn(model_.state.muted);
    volumeBar_->DrawAt(std::clamp(model_.state.volume - kVolumeMin, 0, 50));
    ApplyVolume();
    // The picture view as it was left (the first recording loaded takes it over).
    pictureView_->Renderer().LoadViewState(paths_.settingsFolder + "/" + kViewStateFile);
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
    settings.tileUrl = tileUrl_;
    settings.checkHost = checkHost_;
    SaveViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    pictureView_->Renderer().SaveViewState(paths_.settingsFolder + "/" + kViewStateFile);
    settingsSaved_ = true;
}

void CCorvidDuoDlg::closeEvent(QCloseEvent* event)
{
    if (!statsPath_.empty())
        WritePlaybackStats(statsPath_, Stats());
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
    const bool newPicture = s.pictureSerial != shown_.pictureSerial || s.picture != shown_.picture;
    const bool newTriggers = s.triggerSerial != shown_.triggerSerial;
    shown_ = s;
    ApplyGraphSnapshot(s);
    if (!s.loaded)
        return;
    CPictureView* view = s.kind == kKindHistory ? historyView_ : pictureView_;
    if (newPicture)
        view->SetPicture(s.picture);
    if (s.kind == kKindHistory) {
        // A record without a picture shows the page's placeholder.
        historyView_->setVisible(bool(s.picture));
        Control(6001)->setVisible(!s.picture);
    }
    if (!positionBar_->Dragging() && s.frameCount > 0)
        positionBar_->DrawAt(int(std::min<uint64_t>(uint64_t(s.frame) * 650 / s.frameCount, 638)));
    if (newTriggers) {
        positionBar_->SetMarks(s.triggerFrames.data(), uint16_t(std::min<size_t>(s.triggerFrames.size(), 0xFFFF)));
        if (triggerBox_->isVisible())
            FillTriggerBox();
    }
    auto* speed = static_cast<QLabel*>(Control(1031));
    speed->setText(s.speedText.empty() ? QStringLiteral("表示速度")
                                       : QStringLiteral("表示速度  ") + QString::fromStdString(s.speedText));
    static_cast<CImgTab*>(Control(3000))->SetActive(s.night);
    MapFollow(s);
}

void CCorvidDuoDlg::NotePaint(double ms)
{
    viewStats_.paintMs.push_back(ms);
    // Pictures shown while playing: a paint of the same frame again (an expose, a
    // view turn) or of a frame shown while stopped is not another picture.
    if (shown_.mode != kPlayStopped && int64_t(shown_.frame) != lastCountedFrame_) {
        ++viewStats_.framesShown;
        lastCountedFrame_ = shown_.frame;
    }
    // Picture minus sound: the shown frame's time against the sound's clock (the
    // frame, with fraction, whose sound is playing), carried forward from when the
    // snapshot was made to now.
    if (shown_.mode == 2 && shown_.audioClockFrame >= 0 && shown_.framesPerSecond > 0) {
        const double fps = shown_.framesPerSecond;
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown_.madeAt).count();
        const double soundNow = shown_.audioClockFrame + since * fps;
        viewStats_.avOffsetsMs.push_back((double(shown_.frame) - soundNow) * 1000.0 / fps);
    }
}

PlaybackStats CCorvidDuoDlg::Stats()
{
    PlaybackStats stats = player_->Stats();
    stats.framesShown = viewStats_.framesShown;
    stats.paintMs = viewStats_.paintMs;
    stats.avOffsetsMs = viewStats_.avOffsetsMs;
    return stats;
}

void CCorvidDuoDlg::ViewCommand(int id)
{
    if (!model_.state.recordingLoaded || model_.state.viewMode != kViewModeDrag)
        return;
    CSphereRenderer& r = pictureView_->Renderer();
    switch (id) {
    case 501:
        pictureView_->CancelDrag();
        r.ResetToStandard();
        break;
    case 505: r.ToggleMirror(); break;
    case 506: r.ToggleUpsideDown(); break;
    case 507: r.SwapFrontBack(); break;
    case 508: r.ZoomIn(); break;
    case 509: r.ZoomOut(); break;
    default: return;
    }
    pictureView_->update();
}

QMenu* CCorvidDuoDlg::BuildPictureMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("210"));
    const CSphereRenderer& r = pictureView_->Renderer();
    PictureMenuState state;
    state.viewFlags = r.ViewStateFlags();
    state.zoom = r.Camera().zoom;
    state.mirrored = r.Camera().mirrored;
    state.secondModel = model_.state.model == kModelK22;
    state.night = shown_.night;
    for (const PictureMenuItem& item : PictureMenuItems(state)) {
        if (item.id == kPictureSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setObjectName(Id(item.id));
        action->setEnabled(item.enabled);
        if (item.bold) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.id != kPictureStatus) {
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    }
    return menu;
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
    const size_t count = session_.source.Count(kind);
    if (index >= count) {
        error = "no recording " + std::to_string(index) + " in that list (it has " + std::to_string(count) + ")";
        return false;
    }
    ShowKind(kind);
    // Only the asked-for recording is ticked and loaded.
    for (int row = 0; row < list_->RowCount(); ++row)
        list_->SetTicked(row, RecordingIndexOfNo(list_->Row(row).texts.no) == long(index));
    Load();
    if (!model_.state.recordingLoaded) {
        error = "the recording could not be loaded";
        return false;
    }
    if (frame >= shown_.frameCount) {
        error = "frame " + std::to_string(frame) + " is beyond the recording's " + std::to_string(shown_.frameCount) +
                " frames";
        OnCommand(1071);
        return false;
    }
    if (frame > 0)
        player_->Post({kPlayerJump, frame, 0});
    if (play)
        player_->Post({350, 0, 0});
    return true;
}

} // namespace corvid
