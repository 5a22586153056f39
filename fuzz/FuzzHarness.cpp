/*
 * Turns flat fuzz inputs into media the card and backup loaders read. A sparse device of 512-byte
 * sectors keeps only the sectors put into it and reads zeros elsewhere, and its reopened copies
 * share one sector map. DeviceFromPieces and PiecesOf convert between that map and an input made
 * of a 4-byte medium size followed by sector-number and sector-data pieces. CardImage lays an
 * input onto a card with a partition table, a FAT boot sector and a mirrored header, and keeps it
 * registered as a named memory medium for its lifetime. BackupFolder splits an input into the two
 * backup files of a temporary folder, and Join builds such an input.
 */
#include "FuzzHarness.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card/MemoryMedia.h"
#include "recording/CardHeader.h"
#include "recording/RecordParams.h"
#include "recording/BackupWriter.h"

namespace corvid::fuzz {

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// pwrite may write fewer bytes than asked, so the loop advances and retries. A return of 0 or an
// error gives false, with part of the bytes possibly written.
bool WriteAllAt(int fd, uint64_t pos, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), off_t(pos));
        if (n <= 0) return false;
        bytes = bytes.subspan(size_t(n));
        pos += uint64_t(n);
    }
    return true;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteAllAt(fd, 0, bytes);
    ::close(fd);
    return ok;
}

// The partition table corvid-mkcard writes for a card of kCardSectors sectors.
std::array<uint8_t, 512> Mbr() {
    std::array<uint8_t, 512> s{};
    // Entry i starts at byte 446 + 16 * i: byte 4 is the partition type, bytes 8 and 12 are the
    // little-endian start sector and sector count.
    auto entry = [&](int i, uint8_t type, uint32_t start, uint32_t count) {
        uint8_t* e = s.data() + 446 + 16 * i;
        e[4] = type;
        PutLe32(e + 8, start);
        PutLe32(e + 12, count);
    };
    entry(0, 0x06, kFatStart, kFatSectors);
    entry(1, 0x00, kRecorderStart, kRecorderSectors);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

std::array<uint8_t, 512> FatBootSector() {
    std::array<uint8_t, 512> s{};
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    std::memcpy(s.data() + 3, "MSDOS5.0", 8);
    s[11] = 0x00;  // 512 bytes per sector
    s[12] = 0x02;
    s[13] = 64;    // sectors per cluster
    s[14] = 1;     // reserved sectors
    s[16] = 2;     // FATs
    s[22] = 0xE6;  // sectors per FAT
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Header copy 1 at sector 0 of `sectors`, its parameter record (if any) at 1:
// stores the checksum the loader expects of two agreeing copies.
void FixChecksum(std::vector<uint8_t>& sectors) {
    if (sectors.size() < 512) return;
    CCardHeader h;
    if (!h.Parse(std::span<const uint8_t>(sectors.data(), 512), 0)) return;
    // Only headers with zero or one parameter record get a checksum; with more, the bytes stay as
    // they are.
    const uint8_t n = h.paramCount.Get();
    if (n > 1) return;
    uint32_t sum = h.computedChecksum;
    if (n == 1 && sectors.size() >= 1024) {
        CRecordParams p;
        if (!p.Parse(std::span<const uint8_t>(sectors.data() + 512, 512), kParamsOffset)) return;
        sum += p.computedChecksum;
    }
    // The stored value is twice the summed computed checksums, cut to 16 bits and written
    // little-endian at bytes 18 and 19. For example, a sum of 0x9000 gives 0x12000, which is
    // stored as 0x2000.
    const uint16_t checksum = uint16_t(2 * sum);
    sectors[18] = uint8_t(checksum);
    sectors[19] = uint8_t(checksum >> 8);
}

} // namespace

SparseBlockDevice::SparseBlockDevice(uint64_t sectors)
    : sectors_(sectors), data_(std::make_shared<std::map<uint64_t, std::vector<uint8_t>>>()) {}

void SparseBlockDevice::Put(uint64_t sector, std::span<const uint8_t> bytes) {
    // Sectors past the end are dropped. Short data is padded with zeros, longer data is cut at 512
    // bytes, and a repeated sector replaces the earlier one.
    if (sector >= sectors_) return;
    std::vector<uint8_t> s(512, 0);
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 512), s.begin());
    (*data_)[sector] = std::move(s);
}

IoStatus SparseBlockDevice::ReadAt(uint64_t pos, std::span<uint8_t> out) {
    const uint64_t size = SizeBytes();
    // Comparing size - pos instead of pos + out.size() avoids overflow. A read ending exactly at
    // the end succeeds.
    if (pos > size || size - pos < out.size()) return IoStatus::Failed;
    std::fill(out.begin(), out.end(), 0);
    if (out.empty()) return IoStatus::Ok;
    const uint64_t end = pos + out.size();
    // The loop starts at the sector holding pos and copies only the overlap of each stored sector.
    // For example, 100 bytes at pos 700 take bytes 188..287 of sector 1.
    for (auto it = data_->lower_bound(pos / 512); it != data_->end() && it->first * 512 < end; ++it) {
        const uint64_t s0 = it->first * 512;
        const uint64_t from = std::max(s0, pos), to = std::min(s0 + 512, end);
        std::copy(it->second.begin() + std::ptrdiff_t(from - s0), it->second.begin() + std::ptrdiff_t(to - s0),
                  out.begin() + std::ptrdiff_t(from - pos));
    }
    return IoStatus::Ok;
}

std::unique_ptr<BlockDevice> SparseBlockDevice::Reopen() const {
    auto d = std::make_unique<SparseBlockDevice>(sectors_);
    // The map is shared, so a Put on either device shows in both.
    d->data_ = data_;
    return d;
}

std::shared_ptr<SparseBlockDevice> DeviceFromPieces(std::span<const uint8_t> input) {
    if (input.size() < 4) return std::make_shared<SparseBlockDevice>(0);
    // The 21-bit mask keeps sizes and sector numbers below 2^21 sectors, which is 1 GiB.
    const uint64_t sectors = Le32(input.data()) & 0x1FFFFF;
    auto dev = std::make_shared<SparseBlockDevice>(sectors);
    size_t at = 4;
    // A tail shorter than 4 bytes is ignored. The last piece may be short and is zero-padded by
    // Put.
    while (input.size() - at >= 4) {
        const uint64_t sector = Le32(input.data() + at) & 0x1FFFFF;
        at += 4;
        const size_t n = std::min<size_t>(512, input.size() - at);
        dev->Put(sector, input.subspan(at, n));
        at += n;
    }
    return dev;
}

std::vector<uint8_t> PiecesOf(uint64_t mediumSectors, const std::map<uint64_t, std::vector<uint8_t>>& sectors) {
    // Every piece is written at a full 512 bytes. Sector numbers are cut to 32 bits here and to 21
    // bits on reading back.
    std::vector<uint8_t> out(4);
    PutLe32(out.data(), uint32_t(mediumSectors));
    for (const auto& [sector, bytes] : sectors) {
        const size_t at = out.size();
        out.resize(at + 4 + 512, 0);
        PutLe32(out.data() + at, uint32_t(sector));
        std::copy_n(bytes.begin(), std::min<size_t>(512, bytes.size()), out.begin() + std::ptrdiff_t(at + 4));
    }
    return out;
}

CardImage::CardImage() {
    // The atomic counter gives every image a distinct medium name, even across threads.
    static std::atomic<unsigned> next{0};
    name_ = std::string(kMemoryMediumPrefix) + "corvid-fuzz-card-" + std::to_string(next++);
}

CardImage::~CardImage() { UnregisterMemoryMedium(name_); }

std::string CardImage::Write(std::span<const uint8_t> fromHeader, bool fixChecksum) {
    // The input from S on, at most up to L - 1 (copy 2 is always the mirror).
    const size_t room = size_t(kRecorderSectors - 2) * 512;
    // The last two recorder sectors are left for the mirror.
    std::vector<uint8_t> body(fromHeader.begin(), fromHeader.begin() + std::ptrdiff_t(std::min(room, fromHeader.size())));
    if (fixChecksum) FixChecksum(body);
    auto dev = std::make_shared<SparseBlockDevice>(kCardSectors);
    dev->Put(0, Mbr());
    dev->Put(kFatStart, FatBootSector());
    const std::span<const uint8_t> all(body);
    for (size_t at = 0; at < body.size(); at += 512)
        dev->Put(kRecorderStart + at / 512, all.subspan(at, std::min<size_t>(512, body.size() - at)));
    // Mirror: copy 2 at L, parameter record at L - 1 (zeros where the input is short).
    for (size_t i = 0; i < 2; ++i) {
        // With i = 0, the body's first sector goes to kRecorderLast; with i = 1, its second sector
        // goes to kRecorderLast - 1. When the body is shorter, at clamps to its end and Put writes
        // an all-zero sector.
        const size_t at = std::min(body.size(), i * 512);
        dev->Put(kRecorderLast - i, all.subspan(at, std::min<size_t>(512, body.size() - at)));
    }
    // An empty name tells the caller no card was registered.
    if (!RegisterMemoryMedium(name_, std::move(dev))) return {};
    return name_;
}

BackupFolder::BackupFolder() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/corvid-fuzz-XXXXXX";
    // When mkdtemp fails, dir_ stays empty: Write then returns an empty string and the destructor
    // does nothing.
    if (::mkdtemp(templ.data()) != nullptr) dir_ = templ;
}

BackupFolder::~BackupFolder() {
    if (dir_.empty()) return;
    Clear();
    ::rmdir(dir_.c_str());
}

void BackupFolder::Clear() {
    ::unlink(DefaultBackupFilePath(dir_, 0).c_str());
    ::unlink(DefaultBackupFilePath(dir_, 1).c_str());
}

std::string BackupFolder::Write(std::span<const uint8_t> input) {
    if (dir_.empty()) return {};
    Clear();
    std::span<const uint8_t> first = input, second;
    if (input.size() >= 4) {
        // The first 4 bytes give the first file's length, clamped to what remains. For example, a
        // 14-byte input with prefix 6 gives bytes 4..9 and 10..13. An input under 4 bytes becomes
        // the first file whole.
        const size_t n = std::min<size_t>(Le32(input.data()), input.size() - 4);
        first = input.subspan(4, n);
        second = input.subspan(4 + n);
    }
    if (!WriteFile(DefaultBackupFilePath(dir_, 0), first)) return {};
    // Clear has already removed a second file left from an earlier input, so an empty second part
    // leaves none.
    if (!second.empty() && !WriteFile(DefaultBackupFilePath(dir_, 1), second)) return {};
    return dir_;
}

std::vector<uint8_t> BackupFolder::Join(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    std::vector<uint8_t> out(4);
    // Join produces the layout Write splits, as long as the first part's size fits in 32 bits.
    PutLe32(out.data(), uint32_t(first.size()));
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

} // namespace corvid::fuzz
