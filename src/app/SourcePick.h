// Picking a card or a backup folder: what the folder chooser's choice is (a card
// source or a folder), whether its OK button may be pressed, and the two pick
// operations of the open flow and of the card tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "card/ProbeCard.h"
#include "platform/CardDriveList.h"
#include "platform/CardSourceResolver.h"

namespace corvid {

// Pick result codes.
inline constexpr int kPickUsable = 0;
inline constexpr int kPickUnusable = 1;
inline constexpr int kPickCancelled = 2;
inline constexpr int kPickTooSmall = 16;

// Longest path the chooser hands on.
inline constexpr size_t kMaxChosenPath = 240;

struct SourcePick {
    int code = kPickCancelled;
    std::string path;
    bool isCard = false;
};

// One run of the folder chooser with a prompt: 1 and the chosen path, or 2.
using DirectoryChooser = std::function<int(const std::string& prompt, std::string& path)>;
using CardProbe = std::function<ProbeResult(const std::string& path)>;

// A card source: a card image file, a block device, or the mount point of a
// removable disk (a folder below it is a folder).
bool IsCardPath(const std::string& path, const CardSourceResolver& resolver = {});

// The cards the chooser offers: the mount point of each removable disk's first
// partition, sorted.
std::vector<std::string> RemovableCardMounts(const CardSourceResolver& resolver = {});

// The cards the chooser offers: udisks2's removable drives with their partitions
// (RemovableCardDrives), or without udisks2 the mount points above, each line opening itself.
std::vector<CardDrive> OfferedCards(const CardSourceResolver& resolver = {});

// Whether the chooser's OK button may be pressed with `path` selected: a card source
// only when the probe gives 0; a folder always; nothing else. The probe's message
// for an unreadable card goes to `message`.
bool ChoiceConfirmable(const std::string& path, const CardProbe& probe, const CardSourceResolver& resolver,
                       std::string* message = nullptr);

// Why a card choice cannot be confirmed when the probe gave no message of its own:
// a file that is no card image, or a card too small for the recorder.
inline constexpr const char* kNotACardImage = "選択されたファイルはSDカードのイメージではありません。";
inline constexpr const char* kCardTooSmall = "容量が非対応のカードです。";

// Where the chooser starts: the folder where the desktop mounts this user's cards
// ("/media/USER", else "/run/media/USER") when it exists, else the home folder.
std::string ChooserStartFolder(const std::string& user, const std::string& home,
                               const std::function<bool(const std::string&)>& isDirectory);

// Names in `folder` that end in ".bak" in any case, and those ending exactly in ".bak".
struct BackupFileCount {
    size_t anyCase = 0;
    size_t exact = 0;
};
BackupFileCount CountBackupFiles(const std::string& folder);

// The open command's pick: 0 a card or a folder with backup files, 1 neither, 2 cancelled.
SourcePick ChooseSource(const DirectoryChooser& chooser, const std::string& prompt,
                        const CardSourceResolver& resolver = {});
// The card tools' pick: 0 a card that the probe accepted, 1 not a card or the probe
// failed, 2 cancelled, 16 the card is too small.
SourcePick ChooseCard(const DirectoryChooser& chooser, const std::string& prompt, const CardProbe& probe,
                      const CardSourceResolver& resolver = {});

} // namespace corvid
