// A read-only view of another medium that counts the sectors read through it.
// Readers that must never write (the list analysis) open their medium through
// it: every write is refused, and the count tells what a scan cost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "card/BlockDevice.h"

namespace corvid {

class CountingBlockDevice : public BlockDevice {
public:
    explicit CountingBlockDevice(std::shared_ptr<BlockDevice> inner) : inner_(std::move(inner)) {}

    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override {
        const IoStatus s = inner_->ReadAt(pos, out);
        if (s == IoStatus::Ok) bytesRead_ += out.size();
        return s;
    }
    IoStatus WriteAt(uint64_t, std::span<const uint8_t>) override { return IoStatus::WriteProtected; }
    uint64_t SizeBytes() const override { return inner_->SizeBytes(); }
    uint32_t ReportedSectorSize() const override { return inner_->ReportedSectorSize(); }
    bool IsWritable() const override { return false; }
    std::string Path() const override { return inner_->Path(); }
    std::unique_ptr<BlockDevice> Reopen() const override {
        auto again = inner_->Reopen();
        if (!again) return nullptr;
        return std::make_unique<CountingBlockDevice>(std::shared_ptr<BlockDevice>(std::move(again)));
    }

    // Bytes read so far, and the same in 512-byte sectors (rounded up).
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t SectorsRead() const { return (bytesRead_ + 511) / 512; }

private:
    std::shared_ptr<BlockDevice> inner_;
    std::atomic<uint64_t> bytesRead_{0};
};

} // namespace corvid
