// The main window's command numbers: menu items, and buttons whose command has no
// menu item. A button that runs a menu item's command keeps its own control number
// (CommandRow::button says which).
#pragma once

namespace corvid {

// 200 ファイル
inline constexpr int kCmdOpen = 300;
inline constexpr int kCmdLoadEvent = 301;
inline constexpr int kCmdLoadContinuous = 302;
inline constexpr int kCmdLoadHistory = 303;
inline constexpr int kCmdCloseRecording = 304;
inline constexpr int kCmdPrint = 305;
inline constexpr int kCmdExit = 306;
// 201 表示: the graph scales 1 to 4
inline constexpr int kCmdGraphScale1 = 330;
inline constexpr int kCmdGraphScale2 = 331;
inline constexpr int kCmdGraphScale3 = 332;
inline constexpr int kCmdGraphScale4 = 333;
// 202 再生
inline constexpr int kCmdPlay = 350;
inline constexpr int kCmdFastForward = 351;
inline constexpr int kCmdNextFrame = 352;
inline constexpr int kCmdReversePlay = 353;
inline constexpr int kCmdPreviousFrame = 354;
inline constexpr int kCmdFastReverse = 355;
inline constexpr int kCmdStop = 356;
inline constexpr int kCmdVolumeDown = 360;
inline constexpr int kCmdVolumeUp = 361;
inline constexpr int kCmdMute = 362;
// 203 ツール
inline constexpr int kCmdFormatCard = 370;
inline constexpr int kCmdRecordSettings = 371;
inline constexpr int kCmdMovieExport = 372;
inline constexpr int kCmdStillExport = 373;
inline constexpr int kCmdLogExport = 374;
inline constexpr int kCmdBackup = 375;
inline constexpr int kCmdMapOn = 382;
inline constexpr int kCmdMapOff = 383;
inline constexpr int kCmdModelK21 = 400;
inline constexpr int kCmdModelK22 = 401;
// 204 インフォメーション
inline constexpr int kCmdVersionInfo = 390;
inline constexpr int kCmdHomePage = 391;
inline constexpr int kCmdMapTerms = 392;
inline constexpr int kCmdMapPrivacy = 393;
// The picture menu (210)
inline constexpr int kCmdViewStandard = 501;
inline constexpr int kCmdViewMirror = 505;
inline constexpr int kCmdViewUpsideDown = 506;
inline constexpr int kCmdViewFrontBack = 507;
inline constexpr int kCmdViewZoomIn = 508;
inline constexpr int kCmdViewZoomOut = 509;
inline constexpr int kCmdNight = 512;
// The menu buttons: drop down menus 200 to 204
inline constexpr int kCmdMenuFile = 7000;
inline constexpr int kCmdMenuView = 7001;
inline constexpr int kCmdMenuPlay = 7002;
inline constexpr int kCmdMenuTools = 7003;
inline constexpr int kCmdMenuInfo = 7004;
// Buttons without a menu item
inline constexpr int kCmdMinimise = 1002;
inline constexpr int kCmdTabContinuous = 1020;
inline constexpr int kCmdTabEvent = 1021;
inline constexpr int kCmdTabHistory = 1022;
inline constexpr int kCmdTriggerDisplay = 1024;
inline constexpr int kCmdLoad = 1070;
inline constexpr int kCmdSelectAll = 1110;
inline constexpr int kCmdDeselect = 1111;
inline constexpr int kCmdGraphLarger = 5020;
inline constexpr int kCmdGraphStandard = 5021;
inline constexpr int kCmdGraphSmaller = 5022;
inline constexpr int kCmdSearch = 6020;

} // namespace corvid
