// Card byte positions seen through stretches of backup files: each stretch maps
// card bytes [start, end) to a file at (position + displacement), scrambled with
// the file's key byte. Reads come back unscrambled; a read that touches a card
// byte no stretch holds fails. Used to read a backup recording with the card
// readers (sector numbers as on the card). Never writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "card/BlockDevice.h"
#include "recording/KVRecList.h"

namespace corvid {

class BackupCardView : public BlockDevice {
public:
    // Adds a stretch; the file is opened read-only once per path (false when it
    // cannot be opened or the stretch is empty).
    bool AddStretch(uint64_t cardStart, uint64_t cardEnd, int64_t displacement, uint8_t keyByte,
                    const std::string& filePath);
    // The stretches of a recording's segments (sector S to E of each, with its
    // file, displacement and key). False when a file cannot be opened.
    bool AddSegments(const CKVRecList& recording);

    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override;
    IoStatus WriteAt(uint64_t, std::span<const uint8_t>) override { return IoStatus::WriteProtected; }
    uint64_t SizeBytes() const override { return size_; }
    bool IsWritable() const override { return false; }
    std::string Path() const override { return ""; }
    std::unique_ptr<BlockDevice> Reopen() const override { return nullptr; }

private:
    struct Stretch {
        uint64_t start = 0, end = 0;  // card bytes [start, end)
        int64_t displacement = 0;
        uint8_t key = 0;
        std::shared_ptr<BlockDevice> file;
    };
    std::vector<Stretch> stretches_;
    std::map<std::string, std::shared_ptr<BlockDevice>> files_;
    uint64_t size_ = 0;
};

} // namespace corvid
