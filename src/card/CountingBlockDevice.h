// A read-only view of another medium that counts the read calls and the sectors
// read through it. Readers that must never write (the list analysis) open their
// medium through it: every write is refused, and the counts tell what a scan
// cost; ReadCostModel turns them into the time a slow medium would take.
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
        ++readCalls_;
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
    // Read calls so far (failed ones too: a medium charges for them as well).
    uint64_t ReadCalls() const { return readCalls_; }

private:
    std::shared_ptr<BlockDevice> inner_;
    std::atomic<uint64_t> bytesRead_{0};
    std::atomic<uint64_t> readCalls_{0};
};

// The time a medium takes for reads: a fixed cost per read call (seek, command
// and bus overhead) and a transfer rate. The default is a plain SD card in a USB
// reader: about 1 ms per random read and 20 MB/s.
struct ReadCostModel {
    double secondsPerCall = 0.001;
    double bytesPerSecond = 20e6;

    double Seconds(uint64_t calls, uint64_t bytes) const {
        return double(calls) * secondsPerCall + (bytesPerSecond > 0 ? double(bytes) / bytesPerSecond : 0.0);
    }
};

} // namespace corvid
