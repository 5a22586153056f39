#include "app/CorvidDuoDlg.h"

#include "app/CardPresence.h"
#include "app/DirectoryDialog.h"
#include "app/Links.h"
#include "app/ViewerSettings.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgButton.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/PSliderCtrl.h"
#include "ui/PictureArea.h"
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

namespace corvid {

namespace {

QString Id(int id)
{
    return QString::number(id);
}

// The tool buttons and transport buttons that need an open source or a recording.
constexpr int kToolButtons[] = {8002, 8003, 8004, 8005, 8006, 8008};
constexpr int kTransportButtons[] = {4010, 4011, 4012, 4013, 4014, 4015, 4016};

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
    removalWatch_ = new QTimer(this);
    removalWatch_->setInterval(1000);
    connect(removalWatch_, &QTimer::timeout, this, &CCorvidDuoDlg::CheckCardPresent);
    removalWatch_->start();
    background_ = RenderSkinPicture(30000, QSize(kClientWidth, kClientHeight));
    setWindowIcon(QIcon(QPixmap::fromImage(RenderSkinPicture(30001, QSize(16, 16)))));
    CreateControls();
    CreateAccelerators();
    qApp->installEventFilter(this);
}

CCorvidDuoDlg::~CCorvidDuoDlg()
{
    qApp->removeEventFilter(this);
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
            // Filled by the lists, the picture renderer, the graph, the search and the map.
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
        if (const char* tip = ControlTooltip(place.id))
            widget->setToolTip(QString::fromUtf8(tip));
        controls_[place.id] = widget;
    }
}

void CCorvidDuoDlg::CreateAccelerators()
{
    struct Accelerator {
        QKeyCombination keys;
        int command;
    };
    const Accelerator table[] = {
        {Qt::ALT | Qt::Key_F, 7000},      {Qt::ALT | Qt::Key_V, 7001},      {Qt::ALT | Qt::Key_P, 7002},
        {Qt::ALT | Qt::Key_T, 7003},      {Qt::ALT | Qt::Key_I, 7004},      {Qt::CTRL | Qt::Key_W, 1071},
        {Qt::CTRL | Qt::Key_A, 1110},     {Qt::CTRL | Qt::Key_L, 1070},     {Qt::CTRL | Qt::Key_Q, 306},
        {Qt::ALT | Qt::Key_F4, 306},      {Qt::CTRL | Qt::Key_O, 300},      {QKeyCombination(Qt::Key_Right), 352},
        {QKeyCombination(Qt::Key_Left), 354},
    };
    for (const Accelerator& a : table) {
        auto* shortcut = new QShortcut(QKeySequence(a.keys), this);
        shortcut->setObjectName(QStringLiteral("accel-%1").arg(a.command));
        const int command = a.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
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

void CCorvidDuoDlg::OnCommand(int id)
{
    switch (id) {
    case 7000:
    case 7001:
    case 7002:
    case 7003:
    case 7004:
        DropMenu(id);
        break;
    case 306:
    case 1003:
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
    case 382:
        state_.mapFlags |= 1;
        break;
    case 383:
        state_.mapFlags &= ~1;
        break;
    case 360:
        SetVolume(VolumeDown(state_.volume));
        break;
    case 361:
        SetVolume(VolumeUp(state_.volume));
        break;
    case 362:
    case 4000:
        ToggleMute();
        break;
    case 304:
    case 1071:
        CloseRecording();
        break;
    case 300:
    case 8000:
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
    case 8009:
    case 391:
        openUrl(QString::fromUtf8(kHomePageUrl));
        break;
    case 392:
        openUrl(QString::fromUtf8(kMapTermsUrl));
        break;
    case 393:
        openUrl(QString::fromUtf8(kMapPrivacyUrl));
        break;
    // Playback (350 to 356, 4010 to 4016, 3000, 505 to 512), the graph (330 to 333,
    // 5020 to 5022), the search (6020), the exports (8002 to 8006, 305, 372 to 375) and
    // the card tools (8008, 370, 371, 390) are routed here by their parts of the window.
    default:
        break;
    }
}

void CCorvidDuoDlg::OnMessage(const Message& message)
{
    switch (message.id) {
    case WM_VOLUME_SLIDER:
        state_.volume = ClampVolume(static_cast<int>(std::min<uint64_t>(message.wParam, 1000)));
        if (!state_.muted)
            ApplyVolume();
        break;
    case WM_FORMAT_STARTED:
        state_.removalNoticeShown = true;
        break;
    case WM_POSITION_SLIDER:
        // Seeking belongs to the playback controller.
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
    if (state_.recordingLoaded)
        OnCommand(1071);
    state_.model = model;
    SetTitle(WindowTitle(model));
    if (model == kModelK21)
        Control(3000)->hide();
    update();
}

void CCorvidDuoDlg::CloseRecording()
{
    if (!state_.recordingLoaded)
        return;
    // The playback side (timer, sound, renderer) is closed here as it grows.
    session_.CloseRecording();
    const uint8_t kind = state_.recordingKind;
    state_.recordingLoaded = false;
    state_.recordingKind = 0;
    positionBar_->Reset();
    ShowGroup(ControlGroup::Playback, false);
    ShowGroup(ControlGroup::Picture, false);
    ShowGroup(ControlGroup::History, false);
    ShowGroup(ControlGroup::Night, false);
    Control(1011)->show();
    static_cast<CImgCheckButton*>(Control(1024))->SetOn(false);
    if (state_.sourceOpen) {
        ShowGroup(ControlGroup::Lists, true);
        bool allTicked = list_->RowCount() > 0;
        for (int i = 0; i < list_->RowCount(); ++i)
            allTicked = allTicked && list_->Ticked(i);
        ShowSelectButton(!(kind == kKindHistory && allTicked));
    }
    update();
}

void CCorvidDuoDlg::SetVolume(int level)
{
    state_.volume = level;
    volumeBar_->DrawAt(level - kVolumeMin);
    if (!state_.muted)
        ApplyVolume();
}

void CCorvidDuoDlg::ApplyVolume()
{
    attenuation_ = state_.muted ? kSilence : VolumeAttenuation(state_.volume);
    // The sound output takes the attenuation once it exists.
}

void CCorvidDuoDlg::ToggleMute()
{
    state_.muted = !state_.muted;
    ApplyVolume();
    static_cast<CImgCheckButton*>(Control(4000))->SetOn(state_.muted);
}

void CCorvidDuoDlg::ResetToNoSource()
{
    CloseRecording();
    if (state_.sourceOpen) {
        // The graph data and the search results are cleared here as they grow.
        session_.CloseAll();
        list_->Clear();
        state_.sourceOpen = false;
    }
    playlist_.clear();
    playlistBox_->clear();
    triggerBox_->clear();
    listKind_ = 0;
    state_.sourceIsCard = false;
    state_.hasContinuous = state_.hasEvent = state_.hasHistory = false;
    sourcePath_.clear();
    for (int id : kToolButtons)
        Control(id)->setEnabled(false);
    for (int id : kTransportButtons)
        Control(id)->setEnabled(false);
    Control(3000)->hide();
    state_.model = kModelNone;
    state_.viewMode = kViewModeDrag;
    if (Dragging())
        CancelDrag();
    for (ControlGroup group : {ControlGroup::Lists, ControlGroup::Playback, ControlGroup::Night,
                               ControlGroup::Picture, ControlGroup::History, ControlGroup::Map})
        ShowGroup(group, false);
    Control(1011)->show();
    Control(1062)->show();
    SetTitle("Corvid Mono");
    update();
}

void CCorvidDuoDlg::CheckCardPresent()
{
    // While a job reads the session the watcher waits: the job meets the missing card
    // itself, and the reset must not pull the session from under it.
    if (!jobRunning_ && state_.sourceIsCard && !CardStillPresent(sourcePath_))
        CardRemoved();
}

void CCorvidDuoDlg::CardRemoved()
{
    if (QWidget* popup = QApplication::activeModalWidget())
        QCoreApplication::postEvent(popup, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
    if (!state_.sourceIsCard)
        return;
    SetTitle("Corvid Mono");
    if (!state_.removalNoticeShown)
        notice_.Show(QStringLiteral("エラー"), QStringLiteral("SDカードが抜かれました。"), true);
    state_.removalNoticeShown = true;
    ResetToNoSource();
}

// ---- menus --------------------------------------------------------------------------

QMenu* CCorvidDuoDlg::BuildMenu(int menu)
{
    auto* root = new QMenu(this);
    root->setObjectName(Id(menu));
    auto item = [this](QMenu* into, int id, const char* text) {
        QAction* action = into->addAction(QString::fromUtf8(text));
        action->setObjectName(Id(id));
        MenuItemState rule = MenuItemRule(id, state_);
        action->setEnabled(rule.enabled);
        if (rule.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    auto popup = [this](QMenu* into, int id, const char* text) {
        QMenu* sub = into->addMenu(QString::fromUtf8(text));
        sub->setObjectName(Id(id));
        sub->menuAction()->setObjectName(Id(id));
        sub->menuAction()->setEnabled(MenuItemRule(id, state_).enabled);
        return sub;
    };
    switch (menu) {
    case 200: {
        item(root, 300, "データフォルダを指定(&O)\tCtrl+O");
        QMenu* load = popup(root, kPopupLoad, "読み込み(&L)");
        item(load, 301, "イベント記録(&E)");
        item(load, 302, "常時録画(&N)");
        item(load, 303, "履歴記録(&L)");
        item(root, 304, "ファイルリスト表示(&F)\tCtrl+W");
        root->addSeparator();
        item(root, 305, "印刷(&P)");
        root->addSeparator();
        item(root, 306, "終了(&X)\tCtrl+Q");
        break;
    }
    case 201: {
        QMenu* scale = popup(root, kPopupGraphScale, "加速度センサースケール(&G)");
        item(scale, 330, "拡大");
        item(scale, 331, "標準");
        item(scale, 332, "縮小1");
        item(scale, 333, "縮小2");
        break;
    }
    case 202:
        item(root, 350, "再生");
        item(root, 356, "停止");
        item(root, 351, "早送り");
        item(root, 355, "早戻し");
        item(root, 353, "逆再生");
        item(root, 352, "次コマ\t→");
        item(root, 354, "前コマ\t←");
        root->addSeparator();
        item(root, 360, "音量小さく(&-)");
        item(root, 361, "音量大きく(&+)");
        item(root, 362, "ミュート(&M)");
        break;
    case 203: {
        item(root, 371, "記録設定(&D)");
        item(root, 370, "SDカードフォーマット(&S)");
        root->addSeparator();
        item(root, 373, "静止画変換(&J)");
        item(root, 372, "動画変換(&T)");
        item(root, 374, "ログデータ変換(&L)");
        item(root, 375, "バックアップ(&B)");
        root->addSeparator();
        QMenu* model = popup(root, kPopupModel, "機種選択(&M)");
        item(model, 400, "K-21(&1)");
        item(model, 401, "K-22(&2)");
        QMenu* map = popup(root, kPopupMap, "地図表示選択(&G)");
        item(map, 382, "地図を表示する(&Y)");
        item(map, 383, "地図を表示しない(&N)");
        break;
    }
    case 204:
        item(root, 391, "ホームページ(&U)");
        item(root, 392, "Google Maps/Google Earth追加利用規約");
        item(root, 393, "Google Privacy Policy");
        root->addSeparator();
        item(root, 390, "バージョン情報(&A)");
        break;
    default:
        break;
    }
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
    if (state_.recordingLoaded && state_.viewMode == kViewModeDrag && inPicture)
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

void CCorvidDuoDlg::CancelDrag()
{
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
    settings.volume = state_.volume;
    settings.muted = state_.muted;
    settings.mapFlags = state_.mapFlags;
    LoadViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect();
    if (StoredPositionApplies(settings, virtualScreen.width(), virtualScreen.height()))
        move(settings.left, settings.top);
    outputFolder_ = settings.outputFolder;
    state_.volume = settings.volume;
    state_.mapFlags = settings.mapFlags;
    state_.muted = settings.muted;
    static_cast<CImgCheckButton*>(Control(4000))->SetOn(state_.muted);
    volumeBar_->DrawAt(std::clamp(state_.volume - kVolumeMin, 0, 50));
    ApplyVolume();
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
    settings.volume = state_.volume;
    settings.muted = state_.muted;
    settings.mapFlags = state_.mapFlags;
    SaveViewerSettings(paths_.settingsFolder + "/" + kViewerSettingsFile, settings);
    settingsSaved_ = true;
}

void CCorvidDuoDlg::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    QWidget::closeEvent(event);
}

} // namespace corvid
