// A medium held in memory. Reopened handles share the same bytes.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "card/BlockDevice.h"

namespace corvid {

// The bytes sit behind a shared pointer, so handles made by Reopen or from one shared vector see
// each other's writes.
class MemoryBlockDevice : public BlockDevice {
public:
    explicit MemoryBlockDevice(std::vector<uint8_t> bytes, bool writable = true)
        : bytes_(std::make_shared<std::vector<uint8_t>>(std::move(bytes))), writable_(writable) {}
    MemoryBlockDevice(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
        : bytes_(std::move(bytes)), writable_(writable) {}

    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override {
        // Compares the remaining length instead of pos plus size, so a huge pos cannot overflow; a
        // range that reaches past the end fails without copying.
        if (pos > bytes_->size() || bytes_->size() - pos < out.size()) return IoStatus::Failed;
        std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
        return IoStatus::Ok;
    }
    IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> data) override {
        // Write protection is checked before the bounds, so a read-only medium always reports
        // WriteProtected.
        if (!writable_) return IoStatus::WriteProtected;
        if (pos > bytes_->size() || bytes_->size() - pos < data.size()) return IoStatus::Failed;
        std::copy(data.begin(), data.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(pos));
        return IoStatus::Ok;
    }
    uint64_t SizeBytes() const override { return bytes_->size(); }
    bool IsWritable() const override { return writable_; }
    std::string Path() const override { return {}; }
    std::unique_ptr<BlockDevice> Reopen() const override {
        return std::make_unique<MemoryBlockDevice>(bytes_, writable_);
    }

    // Gives direct access to the shared bytes, bypassing the writable flag.
    std::vector<uint8_t>& Bytes() { return *bytes_; }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    bool writable_;
};

} // namespace corvid
