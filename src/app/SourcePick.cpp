/*
 * Decides whether a chosen path is a card source or a folder, whether the folder chooser may
 * confirm it, and which result code each pick ends with. IsCardPath is the common test: it asks
 * the CardSourceResolver what the path is. ChoiceConfirmable and ChooseCard run the card probe on
 * card paths, while ChooseSource counts backup files in a folder instead. Both pick functions
 * start with AskPath, which fills in the path and sets the code when nothing was chosen.
 * OfferedCards lists removable drives through udisks2 and falls back to scanning mounts with
 * RemovableCardMounts.
 */
#include "app/SourcePick.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace corvid {

namespace {

// Compares only the last tail.size() characters of name. With anyCase, each character is lowered
// through unsigned char, so bytes above 127 cannot reach tolower as negative values. For example,
// "A.BAK" ends in ".bak" with anyCase but not without it.
bool EndsWith(const std::string& name, const std::string& tail, bool anyCase)
{
    if (name.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = name[name.size() - tail.size() + i], b = tail[i];
        if (anyCase) {
            a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
            b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    // stat follows symlinks, and a path that cannot be stat'ed counts as no directory.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool IsCardPath(const std::string& path, const CardSourceResolver& resolver)
{
    if (path.empty())
        return false;
    const CardSourceResult resolved = resolver.Resolve(path);
    if (!resolved.ok)
        return false;
    // A card image file is always a card source, but a resolved disk counts only when it is
    // removable. Every other kind, and a failed resolve, is not a card.
    if (resolved.source.kind == CardSourceKind::ImageFile)
        return true;
    return resolved.source.kind == CardSourceKind::Disk && resolver.IsRemovableDisk(resolved.source.diskName);
}

std::vector<std::string> RemovableCardMounts(const CardSourceResolver& resolver)
{
    std::vector<std::string> mounts;
    for (const MountEntry& entry : resolver.Mounts()) {
        // A mount whose device numbers map to no block name is skipped. Each partition is traced
        // to its whole disk, so several mounts of one disk collapse into that disk's
        // first-partition mount point, and the find keeps it from being added twice.
        const std::string block = resolver.BlockNameOf(entry.major, entry.minor);
        if (block.empty())
            continue;
        const std::string disk = resolver.WholeDiskOf(block);
        if (disk.empty() || !resolver.IsRemovableDisk(disk))
            continue;
        const std::string mount = resolver.FirstPartitionMountPoint(disk);
        if (!mount.empty() && std::find(mounts.begin(), mounts.end(), mount) == mounts.end())
            mounts.push_back(mount);
    }
    std::sort(mounts.begin(), mounts.end());
    return mounts;
}

std::vector<CardDrive> OfferedCards(const CardSourceResolver& resolver)
{
    CUdisksClient udisks;
    std::vector<UdisksBlock> blocks;
    std::string error;
    // The udisks error text is not used. Any failure falls back to the mount scan, where each
    // entry's openPath and text are both the mount point.
    if (udisks.ListBlocks(blocks, error))
        return RemovableCardDrives(blocks, resolver);
    std::vector<CardDrive> cards;
    for (const std::string& mount : RemovableCardMounts(resolver)) {
        CardDrive card;
        card.openPath = card.text = mount;
        cards.push_back(std::move(card));
    }
    return cards;
}

bool ChoiceConfirmable(const std::string& path, const CardProbe& probe, const CardSourceResolver& resolver,
                       std::string* message)
{
    // For a card path, the message is always overwritten with the probe's message, even when the
    // card is usable and the message is empty. A folder path only gets the directory test and
    // leaves the message as it was.
    if (IsCardPath(path, resolver)) {
        const ProbeResult result = probe(path);
        if (message) {
            *message = result.message;
            // OK stays greyed: say why.
            if (message->empty() && result.code != kProbeUsable) {
                // The path is resolved a second time only to choose between the two fallback
                // texts.
                const bool image = resolver.Resolve(path).source.kind == CardSourceKind::ImageFile;
                *message = std::string(image ? kNotACardImage : kCardTooSmall) + "\n" + path;
            }
        }
        return result.code == kProbeUsable;
    }
    return IsDirectory(path);
}

std::string ChooserStartFolder(const std::string& user, const std::string& home,
                               const std::function<bool(const std::string&)>& isDirectory)
{
    // With an empty user name, neither media folder is tried. "/media/USER" wins over
    // "/run/media/USER" when both exist.
    if (!user.empty())
        for (const std::string& media : {"/media/" + user, "/run/media/" + user})
            if (isDirectory(media))
                return media;
    return home;
}

BackupFileCount CountBackupFiles(const std::string& folder)
{
    BackupFileCount count;
    // A folder that cannot be opened gives zero for both counts. Every name counted in exact is
    // also counted in anyCase.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!EndsWith(name, ".bak", true))
                continue;
            ++count.anyCase;
            if (EndsWith(name, ".bak", false))
                ++count.exact;
        }
        ::closedir(dir);
    }
    return count;
}

// Asks for a folder; false (with the pick's code set) when none was chosen.
static bool AskPath(const DirectoryChooser& chooser, const std::string& prompt, SourcePick& pick) {
    // A chooser result of 1 means a path was chosen and 2 means cancelled. Any other value makes
    // the pick unusable, and the path is left as the chooser wrote it.
    const int ended = chooser(prompt, pick.path);
    if (ended == 1) return true;
    pick.code = ended == 2 ? kPickCancelled : kPickUnusable;
    return false;
}

SourcePick ChooseSource(const DirectoryChooser& chooser, const std::string& prompt,
                        const CardSourceResolver& resolver)
{
    SourcePick pick;
    if (!AskPath(chooser, prompt, pick)) return pick;
    pick.isCard = IsCardPath(pick.path, resolver);
    // A card skips the count. A folder holding only ".BAK" files (anyCase 1, exact 0) is still
    // unusable, because only an exact ".bak" name makes a folder usable.
    const BackupFileCount files = pick.isCard ? BackupFileCount{} : CountBackupFiles(pick.path);
    if (files.anyCase == 0 && !pick.isCard)
        pick.code = kPickUnusable;
    else
        pick.code = files.exact >= 1 || pick.isCard ? kPickUsable : kPickUnusable;
    return pick;
}

SourcePick ChooseCard(const DirectoryChooser& chooser, const std::string& prompt, const CardProbe& probe,
                      const CardSourceResolver& resolver)
{
    SourcePick pick;
    if (!AskPath(chooser, prompt, pick)) return pick;
    pick.isCard = IsCardPath(pick.path, resolver);
    // The probe's code becomes the pick code unchanged, so a too-small card's code passes straight
    // through.
    pick.code = pick.isCard ? probe(pick.path).code : kPickUnusable;
    return pick;
}

} // namespace corvid
