/*
 * Describes every control of the main window in one constant table and gives lookups into it. Each
 * entry holds an id, a control kind, a group, a position and size, a further number (0 for every
 * region, label and list), and a caption or null. MainControls hands out the whole table, and
 * FindControl looks up one entry by id. The window's panels create and place their controls by
 * these ids.
 */
#include "app/MainLayout.h"

#include <array>

namespace corvid {

namespace {

using K = ControlKind;
using G = ControlGroup;

// Several controls share one place. The background picture 1011 and the picture region 1010 have
// the same rectangle, and so do 6000 and 6001, and the map picture 1062 and its region 1061. The
// recording list 1080, the playlist 1090 and the trigger list 1100 all start at (15, 636); the
// recording list is 602 wide and the other two are 470. Load (1070) and close (1071) share one
// button rectangle but belong to different groups, Lists and Playback.
constexpr ControlPlace kControls[] = {
    // Title row
    {1001, K::Picture, G::Always, 8, 8, 16, 16, 30001, nullptr},
    {1002, K::Button, G::Always, 964, 6, 24, 20, 30250, "最小化"},
    {1003, K::Button, G::Always, 992, 6, 24, 20, 30260, "終了"},
    // Menu and tool row
    {7000, K::Button, G::Always, 12, 38, 72, 24, 30100, "ファイル"},
    {7001, K::Button, G::Always, 86, 38, 60, 24, 30110, "表示"},
    {7002, K::Button, G::Always, 148, 38, 60, 24, 30120, "再生"},
    {7003, K::Button, G::Always, 210, 38, 64, 24, 30130, "ツール"},
    {7004, K::Button, G::Always, 276, 38, 128, 24, 30140, "インフォメーション"},
    {8000, K::Button, G::Always, 430, 37, 48, 26, 30150, "開く"},
    {8002, K::Button, G::Always, 482, 37, 76, 26, 30170, "静止画変換"},
    {8003, K::Button, G::Always, 562, 37, 48, 26, 30180, "印刷"},
    {8004, K::Button, G::Always, 614, 37, 66, 26, 30190, "動画変換"},
    {8005, K::Button, G::Always, 684, 37, 80, 26, 30200, "バックアップ"},
    {8006, K::Button, G::Always, 768, 37, 62, 26, 30210, "ログ変換"},
    {8008, K::Button, G::Always, 834, 37, 62, 26, 30230, "設定変更"},
    {8009, K::Button, G::Always, 926, 37, 88, 26, 30240, "ホームページ"},
    // Picture area: the background stands in for the picture when none is shown.
    {1011, K::Picture, G::Always, 15, 70, 1000, 480, 30007, nullptr},
    {1010, K::Region, G::Picture, 15, 70, 1000, 480, 0, nullptr},
    {6000, K::Region, G::History, 15, 70, 640, 270, 0, nullptr},
    {6001, K::Picture, G::History, 15, 70, 640, 270, 30008, nullptr},
    {6100, K::Region, G::History, 15, 346, 640, 200, 0, nullptr},
    // History search and info panels
    {6300, K::Region, G::History, 665, 70, 110, 22, 0, "速度検索"},
    {6200, K::Label, G::History, 779, 70, 84, 22, 0, "速度検索値"},
    {6500, K::Region, G::History, 865, 70, 64, 22, 0, nullptr},
    {6020, K::Button, G::History, 935, 70, 72, 24, 30480, "検索"},
    {6310, K::Region, G::History, 665, 96, 110, 22, 0, "加速度検索"},
    {6311, K::Region, G::History, 779, 96, 24, 22, 0, nullptr},
    {6201, K::Label, G::History, 803, 96, 128, 22, 0, "加速度しきい値 X ±"},
    {6510, K::Region, G::History, 935, 96, 72, 22, 0, nullptr},
    {6312, K::Region, G::History, 779, 120, 24, 22, 0, nullptr},
    {6202, K::Label, G::History, 803, 120, 128, 22, 0, "加速度しきい値 Y ±"},
    {6511, K::Region, G::History, 935, 120, 72, 22, 0, nullptr},
    {6313, K::Region, G::History, 779, 144, 24, 22, 0, nullptr},
    {6203, K::Label, G::History, 803, 144, 128, 22, 0, "加速度しきい値 Z ±"},
    {6512, K::Region, G::History, 935, 144, 72, 22, 0, nullptr},
    {6010, K::Region, G::History, 665, 172, 350, 120, 0, nullptr},
    {6140, K::Region, G::History, 665, 296, 350, 104, 0, nullptr},
    // Map and its placeholder (over the right of the picture area)
    {1062, K::Picture, G::Always, 654, 205, 351, 330, 30021, nullptr},
    {1061, K::Region, G::Map, 654, 205, 351, 330, 0, nullptr},
    // Playback bar
    {1040, K::PositionBar, G::Playback, 15, 560, 650, 15, 30490, nullptr},
    {1030, K::Label, G::Playback, 680, 557, 200, 20, 0, nullptr},
    {1031, K::Label, G::Playback, 886, 557, 128, 20, 0, "表示速度"},
    {4010, K::Button, G::Playback, 15, 580, 36, 26, 30370, nullptr},
    {4011, K::Button, G::Playback, 53, 580, 36, 26, 30380, nullptr},
    {4012, K::Button, G::Playback, 91, 580, 36, 26, 30390, nullptr},
    {4013, K::Button, G::Playback, 129, 580, 36, 26, 30400, nullptr},
    {4014, K::Button, G::Playback, 167, 580, 36, 26, 30410, nullptr},
    {4015, K::Button, G::Playback, 205, 580, 36, 26, 30420, nullptr},
    {4016, K::Button, G::Playback, 243, 580, 36, 26, 30430, nullptr},
    {3000, K::Tab, G::Night, 290, 580, 60, 26, 30440, "NIGHT"},
    {4000, K::CheckButton, G::Playback, 530, 580, 48, 26, 30360, "Mute"},
    {1050, K::VolumeBar, G::Playback, 584, 586, 66, 15, 30500, nullptr},
    // Lists (the recording list, the playlist and the trigger list share one place)
    {1021, K::Tab, G::Lists, 15, 612, 108, 22, 30270, "イベント記録"},
    {1020, K::Tab, G::Lists, 125, 612, 108, 22, 30280, "常時録画"},
    {1022, K::Tab, G::Lists, 235, 612, 108, 22, 30290, "履歴記録"},
    {1023, K::Tab, G::Playback, 345, 612, 108, 22, 30300, "プレイリスト"},
    {1080, K::ReportList, G::Lists, 15, 636, 602, 100, 0, nullptr},
    {1090, K::ListBox, G::Playback, 15, 636, 470, 100, 0, nullptr},
    {1100, K::ListBox, G::Playback, 15, 636, 470, 100, 0, nullptr},
    {1110, K::Button, G::Lists, 15, 740, 92, 24, 30310, "全てを選択"},
    {1111, K::Button, G::Lists, 111, 740, 92, 24, 30320, "選択を解除"},
    {1024, K::CheckButton, G::Playback, 207, 740, 92, 24, 30330, "トリガ表示"},
    {1070, K::Button, G::Lists, 393, 740, 92, 24, 30340, "読み込み"},
    {1071, K::Button, G::Playback, 393, 740, 92, 24, 30350, "閉じる"},
    // Meters and graph
    {2000, K::Picture, G::Playback, 496, 614, 140, 124, 30011, nullptr},
    {5000, K::Region, G::Playback, 646, 614, 330, 124, 0, nullptr},
    {5020, K::Button, G::Playback, 984, 614, 26, 24, 30450, "+"},
    {5021, K::Button, G::Playback, 984, 644, 26, 24, 30460, "="},
    {5022, K::Button, G::Playback, 984, 674, 26, 24, 30470, "-"},
};

} // namespace

std::span<const ControlPlace> MainControls()
{
    // The span views the static array, so it stays valid for the whole program.
    return kControls;
}

const ControlPlace* FindControl(int id)
{
    // This is a linear search that returns the first entry with the id, or null when no entry has
    // it. Each id appears once in the table, so the first match is the only one.
    for (const ControlPlace& c : kControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace corvid
