// Reads card sectors from a whole backup folder at once: a range map says, for every
// stored stretch of the card, which backup file holds it and where (file position =
// card position + displacement). On a card (is-drive) it reads the drive directly.
//
// Copies share the open file and the map (read-only); only the object that allocated
// the map may change it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "card/BlockDevice.h"
#include "card/CardDevice.h"

namespace corvid {

class CBackupSetReader {
public:
    // Opens one backup file read-only (memory files in tests). Null: cannot be opened.
    using FileOpener = std::function<std::shared_ptr<BlockDevice>(const std::string& path)>;

    CBackupSetReader();
    // A copy shares the open file and the map, and never owns the map.
    CBackupSetReader(const CBackupSetReader& other);
    CBackupSetReader& operator=(const CBackupSetReader& other);

    bool isDrive = false;

    // Opens one backup file, or the card when isDrive is set.
    bool Open(const std::string& path);
    // Releases this holder's reference to the open file.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }

    // False on a drive; else a map of count empty entries, scramble byte = table[index].
    bool AllocateMap(uint32_t count, uint8_t tableIndex);
    // Grows an owned (or absent) map by count entries whose data is scrambled with
    // table[tableIndex] (each backup file carries its own key); the first new index is
    // returned in firstIndex. False on a drive or when the map belongs to another object.
    bool AppendMap(uint32_t count, uint8_t tableIndex, uint32_t& firstIndex);
    // Fills entry i: card byte positions [start, end), displacement, index into the file list.
    bool SetRange(uint32_t i, uint64_t start, uint64_t end, int64_t displacement, uint8_t file);
    void AddFile(const std::string& path) { files_.push_back(path); }
    const std::vector<std::string>& Files() const { return files_; }
    uint32_t EntryCount() const { return map_ ? static_cast<uint32_t>(map_->start.size()) : 0; }
    bool MapOwned() const { return mapOwned_; }

    bool ReadSector(std::span<uint8_t> buffer, uint64_t sector);
    bool ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count);
    bool ReadFileHeader(std::span<uint8_t> buffer);
    bool ReadAfterHeader(std::span<uint8_t> buffer, uint32_t count);
    bool Reset();

    int64_t Displacement() const { return displacement_; }
    uint8_t ScrambleByte() const { return scrambleByte_; }

    void SetFileOpener(FileOpener opener) { opener_ = std::move(opener); }
    void SetResolver(const CardSourceResolver& resolver) { resolver_ = resolver; }

private:
    struct RangeMap {
        std::vector<uint64_t> start;        // first card byte position (inclusive)
        std::vector<uint64_t> end;          // end card byte position (exclusive)
        std::vector<int64_t> displacement;  // file position = card position + this
        std::vector<uint8_t> file;          // index into the file list
        std::vector<uint8_t> key;           // scramble byte of the entry's data
    };

    // The first entry i with start[i] <= position < end[i], or -1.
    int64_t FindEntry(uint64_t position) const;
    bool ReadAt(int64_t displacement, uint64_t position, std::span<uint8_t> out);

    std::shared_ptr<BlockDevice> file_;
    int64_t displacement_ = 0;
    uint8_t scrambleByte_ = 0;
    std::shared_ptr<RangeMap> map_;
    bool mapOwned_ = false;
    std::vector<std::string> files_;
    FileOpener opener_;
    CardSourceResolver resolver_;
};

} // namespace corvid
