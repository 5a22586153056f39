// A read-ahead sector reader for playback: three slots, each holding one block (a
// run of consecutive sectors named by a 16-bit block number), in a ring. The current
// slot holds the block being played; background workers fill the next or the
// previous slot so that a move into that block needs no read.
//
// Workers each open their own handle, read into their own buffer, and publish the
// finished slot under a lock: a reader either sees a complete slot or reads directly.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "card/CardDevice.h"

namespace corvid {

inline constexpr uint16_t kNoBlock = 0xFFFF;

class CCardBlockReader {
public:
    // Opens the medium a prefetch reads from. path is the prefetch path; null result: the
    // prefetch fills nothing. The default reopens the reader's own medium when path is its
    // source path (or empty), else opens path like CCardDevice::Open (read-only).
    using DeviceOpener = std::function<std::shared_ptr<BlockDevice>(const std::string& path, bool isDrive)>;

    CCardBlockReader();
    CCardBlockReader(const CCardBlockReader& other);
    CCardBlockReader& operator=(const CCardBlockReader& other);
    ~CCardBlockReader();

    bool isDrive = false;

    bool Open(const std::string& path);
    bool OpenDevice(std::shared_ptr<BlockDevice> device);
    bool Close();
    bool IsOpen() const { return device_.IsOpen(); }
    uint64_t DiskSize() const { return device_.DiskSize; }
    uint64_t SectorCount() const { return device_.SectorCount; }

    // Displacement and scramble byte, set exactly as CCardDevice::SetBackupWindow does.
    bool SetBackupWindow(int64_t displacement, uint8_t tableIndex);
    int64_t Displacement() const { return device_.Displacement(); }
    uint8_t ScrambleByte() const { return device_.ScrambleByte(); }

    // Synchronous fill of slot 1 with sectors [first, end); slot 1 becomes current.
    // False when the sectors cannot be read (the slot is then empty).
    bool LoadBlock(uint16_t id, uint64_t first, uint64_t end);
    // Background fill of the next slot, with the reader's displacement.
    bool PrefetchBlock(uint16_t id, uint64_t first, uint64_t end, const std::string& path);
    // Background fill of the next (previous) slot with block id + 1 (id − 1), when the
    // current slot holds id.
    bool PrefetchNext(uint16_t id, uint64_t first, uint64_t end, const std::string& path,
                      int64_t displacement);
    bool PrefetchPrevious(uint16_t id, uint64_t first, uint64_t end, const std::string& path,
                          int64_t displacement);
    // One step of the current slot towards block id.
    void MoveToBlock(uint16_t id);
    // 0 before the first move, 1 forward, 2 backward.
    uint8_t Direction() const { return direction_; }
    uint8_t CurrentSlot() const { return current_; }

    bool ReadSector(std::span<uint8_t> buffer, uint64_t sector);
    bool ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count);
    bool ReadSectorsInBlock(std::span<uint8_t> buffer, uint16_t id, uint64_t bytePosition, uint32_t count);
    // Always from the medium, as CCardDevice::ReadSector.
    bool ReadSectorPlain(std::span<uint8_t> buffer, uint32_t sector);

    // Waits until every started prefetch has finished.
    void WaitForPrefetches();

    // What a slot holds, for the owner and tests.
    struct SlotInfo {
        uint16_t id = kNoBlock;
        uint64_t start = 0;
        uint32_t count = 0;
        bool filled = false; // its sectors are in memory
    };
    SlotInfo Slot(uint8_t index) const;

    void SetDeviceOpener(DeviceOpener opener) { opener_ = std::move(opener); }
    void SetResolver(const CardSourceResolver& resolver) { device_.SetResolver(resolver); }

private:
    enum class SlotState : uint8_t { Empty, Filling, Filled, Failed };
    struct SlotData {
        uint16_t id = kNoBlock;
        uint64_t start = 0;
        uint32_t count = 0;
        SlotState state = SlotState::Empty;
        uint64_t generation = 0; // bumped whenever the slot is given a new block
        std::shared_ptr<const std::vector<uint8_t>> buffer;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable filled;
        std::array<SlotData, 3> slots;
        bool cacheOn = false;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct PrefetchJob { // everything a worker needs, by value
        uint8_t slot;
        uint64_t generation;
        uint64_t start;
        uint32_t count;
        std::string path;
        int64_t displacement;
        uint8_t scrambleByte;
        bool isDrive;
    };

    uint8_t NextSlot() const { return static_cast<uint8_t>((current_ + 1) % 3); }
    uint8_t PreviousSlot() const { return static_cast<uint8_t>((current_ + 2) % 3); }
    bool StartPrefetch(uint8_t slot, uint16_t id, uint64_t first, uint64_t end, const std::string& path,
                       int64_t displacement);
    static void RunWorker(std::shared_ptr<Shared> shared, std::shared_ptr<BlockDevice> device, PrefetchJob job);
    std::shared_ptr<BlockDevice> OpenForPrefetch(const std::string& path) const;
    void JoinFinishedWorkers();
    // Copies [offset, offset + out.size()) of slot index when it is filled and covers it.
    // waitOnce: when the slot is still being filled, wait up to 100 ms once for it.
    bool CopyFromSlot(uint8_t index, uint64_t byteOffset, std::span<uint8_t> out, bool waitOnce,
                      const uint16_t* requiredId, bool sectorRule);
    bool ReadDirect(std::span<uint8_t> out, uint64_t bytePosition);

    CCardDevice device_;
    std::shared_ptr<Shared> shared_;
    std::vector<Worker> workers_;
    DeviceOpener opener_;
    std::string prefetchPath_;
    int64_t prefetchDisplacement_ = 0;
    uint8_t prefetchSlot_ = 2;
    uint8_t current_ = 1;
    uint8_t direction_ = 0;
};

} // namespace corvid
