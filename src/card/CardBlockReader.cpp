/*
 * Keeps three slots of card sector blocks in a Shared record (mutex, condition variable, slots,
 * cacheOn) that worker threads also hold. LoadBlock fills slot 1 synchronously and makes it
 * current. The prefetch calls start threads that open their own handle and fill a neighbouring
 * slot, while MoveToBlock moves current_ as the reader steps between blocks. Reads try the current
 * slot, then the next, then the medium. Each slot has a generation: reusing a slot bumps it, and a
 * worker publishes its result only if the generation it started with is unchanged. Workers are
 * joined by WaitForPrefetches (in Close, assignment and the destructor) or reaped by
 * JoinFinishedWorkers once finished.
 */
#include "card/CardBlockReader.h"

#include <chrono>
#include <cstring>
#include <new>

#include "card/CardMedium.h"
#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"

namespace corvid {

namespace {

constexpr uint32_t kNoSector = 0xFFFFFFFFu;
constexpr auto kSlotWait = std::chrono::milliseconds(100);

// How a read asks a slot: one sector, or a run of sectors at a byte position.
enum class Cover { Sector, Range };

// The sector rule accepts any sector in [start, start+count). The range rule also needs the run to
// be shorter than the block and to end inside it. For example, with start 100 and count 64, a
// 10-sector run at sector 130 ends at offset 40 and is served; a 40-sector run there would end at
// 70 and is not.
bool SlotCovers(uint64_t start, uint32_t count, Cover how, uint64_t bytePosition, uint32_t sectors) {
    const uint64_t sector = bytePosition / kSectorSize;
    const uint64_t offset = sector - start; // wraps (and so fails) when sector < start
    if (sector < start || offset >= count) return false;
    if (how == Cover::Sector) return true;
    // A run is served only when it is shorter than the block and lies wholly inside it.
    if (sectors >= count) return false;
    const uint64_t byteOffset = bytePosition - start * kSectorSize;
    return byteOffset + uint64_t{sectors} * kSectorSize <= uint64_t{count} * kSectorSize;
}

} // namespace

// Shared is heap-held so that detached-in-time workers can keep writing to it through their own
// reference.
CCardBlockReader::CCardBlockReader() : shared_(std::make_shared<Shared>()) {}

// The copy gets a fresh Shared, so the source's workers keep publishing only into the source's
// slots.
CCardBlockReader::CCardBlockReader(const CCardBlockReader& other)
    : isDrive(other.isDrive),
      device_(other.device_),
      shared_(std::make_shared<Shared>()),
      opener_(other.opener_),
      prefetchPath_(other.prefetchPath_),
      prefetchDisplacement_(other.prefetchDisplacement_),
      prefetchSlot_(other.prefetchSlot_),
      current_(other.current_),
      direction_(other.direction_) {
    // The copy's slots start empty: its reads go to the medium until it loads blocks.
    std::lock_guard lock(other.shared_->mutex);
    // The source's cacheOn is read under its lock because its workers may be setting it.
    shared_->cacheOn = other.shared_->cacheOn;
}

CCardBlockReader& CCardBlockReader::operator=(const CCardBlockReader& other) {
    if (this == &other) return *this;
    // Own workers are joined before this object switches to a new Shared.
    WaitForPrefetches();
    isDrive = other.isDrive;
    device_ = other.device_;
    shared_ = std::make_shared<Shared>();
    {
        std::lock_guard lock(other.shared_->mutex);
        shared_->cacheOn = other.shared_->cacheOn;
    }
    opener_ = other.opener_;
    prefetchPath_ = other.prefetchPath_;
    prefetchDisplacement_ = other.prefetchDisplacement_;
    prefetchSlot_ = other.prefetchSlot_;
    current_ = other.current_;
    direction_ = other.direction_;
    return *this;
}

// Joining here means no std::thread is destroyed while still joinable, which would terminate the
// program.
CCardBlockReader::~CCardBlockReader() { WaitForPrefetches(); }

bool CCardBlockReader::Open(const std::string& path) {
    device_.isDrive = isDrive;
    return device_.Open(path);
}

bool CCardBlockReader::OpenDevice(std::shared_ptr<BlockDevice> device) {
    device_.isDrive = isDrive;
    return device_.OpenDevice(std::move(device));
}

bool CCardBlockReader::Close() {
    // Workers are joined first, so none can publish into the slots after they are cleared.
    WaitForPrefetches();
    {
        std::lock_guard lock(shared_->mutex);
        for (SlotData& s : shared_->slots) {
            s.id = kNoBlock;
            s.start = 0;
            s.count = 0;
            s.state = SlotState::Empty;
            s.buffer.reset();
            ++s.generation;
        }
        // With cacheOn false, reads skip the slots until the next fill publishes.
        shared_->cacheOn = false;
    }
    current_ = 1;
    device_.Close();
    return true;
}

bool CCardBlockReader::SetBackupWindow(int64_t displacement, uint8_t tableIndex) {
    device_.isDrive = isDrive;
    return device_.SetBackupWindow(displacement, tableIndex);
}

bool CCardBlockReader::LoadBlock(uint16_t id, uint64_t first, uint64_t end) {
    uint64_t generation = 0;
    const bool validRange = end >= first && end - first <= UINT32_MAX;
    const uint32_t count = validRange ? static_cast<uint32_t>(end - first) : 0;
    {
        std::lock_guard lock(shared_->mutex);
        SlotData& s = shared_->slots[1];
        // If slot 1 already holds or is filling this id, the call returns at once without waiting
        // for the fill.
        if (s.id == id && s.state != SlotState::Failed && s.state != SlotState::Empty) return true;
        s.id = id;
        s.start = first;
        s.count = count;
        s.state = SlotState::Filling;
        s.buffer.reset();
        // The new generation makes any worker still filling slot 1 for an older job drop its
        // result.
        generation = ++s.generation;
        // Reads bypass the slots while the block is loading.
        shared_->cacheOn = false;
    }
    prefetchSlot_ = 2;
    current_ = 1;

    std::shared_ptr<std::vector<uint8_t>> buffer;
    // The limit on first keeps first*kSectorSize from overflowing.
    bool ok = validRange && device_.IsOpen() && first <= UINT64_MAX / kSectorSize;
    if (ok) {
        const uint64_t bytes = uint64_t{count} * kSectorSize;
        // Never allocate more than the medium holds: a bad range fails instead.
        ok = bytes <= device_.Device()->SizeBytes();
        if (ok) {
            buffer = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes));
            ok = device_.ReadSectors(*buffer, first * kSectorSize, count);
        }
    }
    {
        std::lock_guard lock(shared_->mutex);
        SlotData& s = shared_->slots[1];
        // The result is published only if slot 1 was not reused meanwhile.
        if (s.generation == generation) {
            s.state = ok ? SlotState::Filled : SlotState::Failed;
            if (ok) s.buffer = std::move(buffer);
        }
        // cacheOn is set again even on failure; a failed slot still refuses reads through its
        // state.
        shared_->cacheOn = true;
    }
    shared_->filled.notify_all();
    return ok;
}

bool CCardBlockReader::PrefetchBlock(uint16_t id, uint64_t first, uint64_t end, const std::string& path) {
    // Fills the next slot with `id`, using the medium's current displacement; it is skipped if the
    // slot already holds that id.
    const uint8_t n = NextSlot();
    {
        std::lock_guard lock(shared_->mutex);
        const SlotData& s = shared_->slots[n];
        if (s.id == id && s.state != SlotState::Failed && s.state != SlotState::Empty) return true;
    }
    StartPrefetch(n, id, first, end, path, device_.Displacement());
    return true;
}

bool CCardBlockReader::PrefetchNext(uint16_t id, uint64_t first, uint64_t end, const std::string& path,
                                    int64_t displacement) {
    const uint8_t n = NextSlot();
    // The id wraps as uint16_t, so 65535 asks for block 0.
    const uint16_t want = static_cast<uint16_t>(id + 1);
    {
        std::lock_guard lock(shared_->mutex);
        // If the current slot no longer holds `id`, the request is stale; it is dropped and still
        // reports success.
        if (shared_->slots[current_].id != id) return true;
        const SlotData& s = shared_->slots[n];
        if (s.id == want && s.state != SlotState::Failed && s.state != SlotState::Empty) return true;
    }
    StartPrefetch(n, want, first, end, path, displacement);
    return true;
}

bool CCardBlockReader::PrefetchPrevious(uint16_t id, uint64_t first, uint64_t end, const std::string& path,
                                        int64_t displacement) {
    const uint8_t p = PreviousSlot();
    // Block 0 wraps to ask for 65535.
    const uint16_t want = static_cast<uint16_t>(id - 1);
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->slots[current_].id != id) return true;
        const SlotData& s = shared_->slots[p];
        if (s.id == want && s.state != SlotState::Failed && s.state != SlotState::Empty) return true;
    }
    StartPrefetch(p, want, first, end, path, displacement);
    return true;
}

bool CCardBlockReader::StartPrefetch(uint8_t slot, uint16_t id, uint64_t first, uint64_t end,
                                     const std::string& path, int64_t displacement) {
    const bool validRange = end >= first && end - first <= UINT32_MAX && first <= UINT64_MAX / kSectorSize;
    // The job takes the scramble byte and isDrive at start time, so later window changes do not
    // affect it.
    PrefetchJob job{slot, 0, first, validRange ? static_cast<uint32_t>(end - first) : 0,
                    path, displacement, device_.ScrambleByte(), device_.isDrive};
    {
        std::lock_guard lock(shared_->mutex);
        SlotData& s = shared_->slots[slot];
        s.id = id;
        s.start = first;
        s.count = job.count;
        s.buffer.reset();
        // An invalid range marks the slot Failed at once, and no thread is started.
        s.state = validRange ? SlotState::Filling : SlotState::Failed;
        job.generation = ++s.generation;
    }
    prefetchSlot_ = slot;
    prefetchPath_ = path;
    prefetchDisplacement_ = displacement;
    if (!validRange) return false;

    // Finished threads are joined before a new one is added, so workers_ does not grow without
    // bound.
    JoinFinishedWorkers();
    // The worker opens its own handle: the reader's medium again, or another file.
    std::shared_ptr<BlockDevice> source = device_.Device();
    const std::string sourcePath = device_.SourcePath();
    const CardSourceResolver resolver = device_.Resolver();
    DeviceOpener opener = opener_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([shared = shared_, source, sourcePath, resolver, opener, job, done]() {
        std::shared_ptr<BlockDevice> device;
        // The handle is chosen in this order: the injected opener; a reopen of the reader's own
        // medium when the path is empty or the same; otherwise the path is opened, with drive
        // paths first resolved to a device path.
        if (opener) {
            device = opener(job.path, job.isDrive);
        } else if (source && (job.path.empty() || job.path == sourcePath)) {
            device = source->Reopen();
        } else if (!job.path.empty()) {
            std::string openPath = job.path;
            if (job.isDrive) {
                CardSourceResult res = resolver.Resolve(job.path);
                openPath = res.ok ? res.source.devicePath : std::string();
            }
            if (!openPath.empty())
                device = (job.isDrive ? OpenCardMedium(openPath, FileAccess::ReadOnly)
                                      : FileBlockDevice::Open(openPath, FileAccess::ReadOnly))
                             .device;
        }
        RunWorker(shared, std::move(device), job);
        done->store(true, std::memory_order_release);
    });
    workers_.push_back(Worker{std::move(t), std::move(done)});
    return true;
}

void CCardBlockReader::RunWorker(std::shared_ptr<Shared> shared, std::shared_ptr<BlockDevice> device,
                                 PrefetchJob job) {
    std::shared_ptr<std::vector<uint8_t>> buffer;
    bool ok = false;
    const uint64_t bytes = uint64_t{job.count} * kSectorSize;
    const uint64_t position = job.start * kSectorSize;
    // Target = position + displacement; a negative or unrepresentable target fails.
    bool targetOk = position <= static_cast<uint64_t>(INT64_MAX);
    int64_t target = 0;
    if (targetOk) {
        const int64_t pos = static_cast<int64_t>(position);
        targetOk = !(job.displacement > 0 && pos > INT64_MAX - job.displacement);
        if (targetOk) target = pos + job.displacement;
        targetOk = targetOk && target >= 0;
    }
    // A block larger than the medium fails without allocating.
    if (device && targetOk && bytes <= device->SizeBytes()) {
        try {
            buffer = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes));
            ok = device->ReadAt(static_cast<uint64_t>(target), *buffer) == IoStatus::Ok;
            if (ok && !job.isDrive) ScrambleBytes(*buffer, job.scrambleByte);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    device.reset(); // the worker's own handle is closed before the slot is published
    {
        std::lock_guard lock(shared->mutex);
        SlotData& s = shared->slots[job.slot];
        if (s.generation == job.generation) { // the owner has not reused the slot meanwhile
            s.state = ok ? SlotState::Filled : SlotState::Failed;
            if (ok) s.buffer = std::move(buffer);
        }
        // Setting cacheOn here ends the bypass that LoadBlock started, even if this job failed.
        shared->cacheOn = true;
    }
    shared->filled.notify_all();
}

void CCardBlockReader::JoinFinishedWorkers() {
    // done is stored as the thread's last act, so these joins return promptly.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void CCardBlockReader::WaitForPrefetches() {
    // Blocks until every worker has finished, however long its read takes.
    for (Worker& w : workers_)
        if (w.thread.joinable()) w.thread.join();
    workers_.clear();
}

void CCardBlockReader::MoveToBlock(uint16_t id) {
    uint16_t currentId;
    {
        std::lock_guard lock(shared_->mutex);
        currentId = shared_->slots[current_].id;
    }
    // A higher id moves current_ forward and a lower one moves it back; an equal id changes
    // nothing.
    if (id > currentId) {
        current_ = NextSlot();
        direction_ = 1;
    } else if (id < currentId) {
        current_ = PreviousSlot();
        direction_ = 2;
    }
}

CCardBlockReader::SlotInfo CCardBlockReader::Slot(uint8_t index) const {
    SlotInfo info;
    // An index past the three slots returns a default SlotInfo.
    if (index > 2) return info;
    std::lock_guard lock(shared_->mutex);
    const SlotData& s = shared_->slots[index];
    info.id = s.id;
    info.start = s.start;
    info.count = s.count;
    info.filled = s.state == SlotState::Filled;
    return info;
}

// Takes the slot's buffer reference under the lock and copies the bytes afterwards. With waitOnce
// set, a Filling slot is waited on once, for up to kSlotWait.
bool CCardBlockReader::CopyFromSlot(uint8_t index, uint64_t bytePosition, std::span<uint8_t> out,
                                    bool waitOnce, const uint16_t* requiredId, bool sectorRule) {
    std::shared_ptr<const std::vector<uint8_t>> buffer;
    uint64_t start = 0;
    {
        std::unique_lock lock(shared_->mutex);
        // While cacheOn is false, every caller falls back to the medium.
        if (!shared_->cacheOn) return false;
        SlotData& s = shared_->slots[index];
        if (requiredId && s.id != *requiredId) return false;
        const uint32_t sectors = static_cast<uint32_t>(out.size() / kSectorSize);
        if (!SlotCovers(s.start, s.count, sectorRule ? Cover::Sector : Cover::Range, bytePosition, sectors))
            return false;
        if (s.state == SlotState::Filling && waitOnce) {
            const uint64_t generation = s.generation;
            shared_->filled.wait_for(lock, kSlotWait, [&] {
                return s.generation != generation || s.state != SlotState::Filling;
            });
            // A changed generation means the slot was reused while waiting, so its contents are
            // not this request's.
            if (s.generation != generation) return false;
        }
        if (s.state != SlotState::Filled || !s.buffer) return false;
        buffer = s.buffer;
        start = s.start;
    }
    // A filled slot's buffer never changes; it is copied outside the lock.
    const uint64_t offset = bytePosition - start * kSectorSize;
    // Guards the copy against a buffer shorter than the slot's count claims.
    if (offset > buffer->size() || buffer->size() - offset < out.size()) return false;
    std::memcpy(out.data(), buffer->data() + offset, out.size());
    return true;
}

bool CCardBlockReader::ReadDirect(std::span<uint8_t> out, uint64_t bytePosition) {
    return device_.ReadSectors(out, bytePosition, static_cast<uint32_t>(out.size() / kSectorSize));
}

bool CCardBlockReader::ReadSector(std::span<uint8_t> buffer, uint64_t sector) {
    if (!device_.IsOpen() || sector == kNoSector || buffer.size() < kSectorSize) return false;
    if (sector > UINT64_MAX / kSectorSize) return false;
    std::span<uint8_t> out = buffer.first(kSectorSize);
    const uint64_t position = sector * kSectorSize;
    // Single sectors may wait briefly on a filling slot before the medium is read.
    if (CopyFromSlot(current_, position, out, true, nullptr, true)) return true;
    if (CopyFromSlot(NextSlot(), position, out, true, nullptr, true)) return true;
    return ReadDirect(out, position);
}

bool CCardBlockReader::ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count) {
    const uint64_t bytes = uint64_t{count} * kSectorSize;
    if (!device_.IsOpen() || buffer.size() < bytes) return false;
    std::span<uint8_t> out = buffer.first(static_cast<size_t>(bytes));
    // A zero count goes straight to the medium; it never touches the slots.
    if (count > 0) {
        if (CopyFromSlot(current_, bytePosition, out, false, nullptr, false)) return true;
        if (CopyFromSlot(NextSlot(), bytePosition, out, false, nullptr, false)) return true;
    }
    return ReadDirect(out, bytePosition);
}

bool CCardBlockReader::ReadSectorsInBlock(std::span<uint8_t> buffer, uint16_t id, uint64_t bytePosition,
                                          uint32_t count) {
    const uint64_t bytes = uint64_t{count} * kSectorSize;
    if (!device_.IsOpen() || buffer.size() < bytes) return false;
    std::span<uint8_t> out = buffer.first(static_cast<size_t>(bytes));
    // All three slots are tried, but only one holding block `id` may answer.
    if (count > 0)
        for (uint8_t i = 0; i < 3; ++i)
            if (CopyFromSlot(i, bytePosition, out, false, &id, false)) return true;
    return ReadDirect(out, bytePosition);
}

bool CCardBlockReader::ReadSectorPlain(std::span<uint8_t> buffer, uint32_t sector) {
    // Reads through the medium and bypasses all slots.
    return device_.ReadSector(buffer, sector);
}

} // namespace corvid
