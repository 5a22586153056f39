#include "card/MemoryMedia.h"

#include <map>
#include <mutex>

namespace corvid {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<BlockDevice>, std::less<>> media;
};

// Never destroyed: media may be unregistered by objects that outlive static
// destruction order (a static image in a fuzz target, say).
Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

// A handle on a registered medium that answers Path() with the name it was opened
// by, as a file's handle does: readers record it and open the medium again by it.
class NamedHandle : public BlockDevice {
public:
    NamedHandle(std::unique_ptr<BlockDevice> inner, std::string name)
        : inner_(std::move(inner)), name_(std::move(name)) {}
    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override { return inner_->ReadAt(pos, out); }
    IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> data) override { return inner_->WriteAt(pos, data); }
    uint64_t SizeBytes() const override { return inner_->SizeBytes(); }
    uint32_t ReportedSectorSize() const override { return inner_->ReportedSectorSize(); }
    bool IsWritable() const override { return inner_->IsWritable(); }
    std::string Path() const override { return name_; }
    std::unique_ptr<BlockDevice> Reopen() const override {
        std::unique_ptr<BlockDevice> again = inner_->Reopen();
        if (!again) return nullptr;
        return std::make_unique<NamedHandle>(std::move(again), name_);
    }

private:
    std::unique_ptr<BlockDevice> inner_;
    std::string name_;
};

} // namespace

bool IsMemoryMediumName(std::string_view name) { return name.starts_with(kMemoryMediumPrefix); }

bool RegisterMemoryMedium(const std::string& name, std::shared_ptr<BlockDevice> medium) {
    if (!IsMemoryMediumName(name) || !medium) return false;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.media[name] = std::move(medium);
    return true;
}

void UnregisterMemoryMedium(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.media.erase(name);
}

std::unique_ptr<BlockDevice> OpenMemoryMedium(const std::string& name) {
    std::shared_ptr<BlockDevice> medium;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.media.find(name);
        if (it == r.media.end()) return nullptr;
        medium = it->second;
    }
    std::unique_ptr<BlockDevice> handle = medium->Reopen();
    if (!handle) return nullptr;
    return std::make_unique<NamedHandle>(std::move(handle), name);
}

} // namespace corvid
