// corvid-fuzz-seeds IMAGE OUTDIR: turns a corvid-mkcard image (built for the fuzzed
// card geometry, see FuzzHarness.h) into one seed per fuzz target:
//   OUTDIR/header_load      the MBR, FAT boot sector, both header copies and parameter
//                           records as sparse pieces
//   OUTDIR/card             the image from header copy 1 to the end of the last area
//                           (card_analysis, frame_decode, history_stream)
//   OUTDIR/backup1          one backup file of the first continuous, event and
//                           history recording
//   OUTDIR/backup2          two files: the first continuous recording, then the
//                           first event recording as the set's second name
//   OUTDIR/fat_read         the partition table and the sectors of partition 1 that
//                           hold data, up to the end of its first clusters (the FAT
//                           file system and the files make-seeds.sh put there)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "card/FatFileReader.h"
#include "card/FileBlockDevice.h"
#include "recording/Analyse.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupWriter.h"
#include "recording/RecordSource.h"

using namespace corvid;

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

std::vector<uint8_t> Read(BlockDevice& d, uint64_t sector, uint64_t count) {
    std::vector<uint8_t> out(count * 512);
    if (d.ReadAt(sector * 512, out) != IoStatus::Ok) out.clear();
    return out;
}

// A backup of the given recordings into memory (one file).
std::vector<uint8_t> Backup(const CRecordSource& src, BlockDevice& card, const CKVRecList* a, const CKVRecList* b,
                            const CKVLogList* h, uint8_t key) {
    CBackupWriter w;
    const CCardHeader& hd = src.header.header1;
    BackupHistorySpan hs;
    if (h) hs = {h->first.sector, h->last.sector, hd.histStart.Get(), hd.histEnd.Get(), h->first.time};
    if (a) w.PlanBackupFiles(*a);
    if (b) w.PlanBackupFiles(*b);
    if (h) w.PlanBackupFiles(hs);
    const uint8_t keys[] = {key};
    if (w.FileCount() != 1 ||
        !w.BeginBackupFile(src.ParamCount(), uint64_t{src.header.firstHeaderSector} * 512,
                           MakeValidTime(2024, 6, 1, 12, 0, 0), keys))
        return {};
    if (a && !w.AddSegmentRanges(*a)) return {};
    if (b && !w.AddSegmentRanges(*b)) return {};
    if (h && !w.AddHistoryRanges(hs)) return {};
    if (!w.FinishBackupFile(uint64_t{src.header.lastHeaderSector} * 512)) return {};
    std::vector<uint8_t> out;
    const auto r = WriteBackupFile(w, 0, CardRangeReader(card), [&](std::span<const uint8_t> d) {
        out.insert(out.end(), d.begin(), d.end());
        return true;
    });
    return r == BackupWriteResult::Written ? out : std::vector<uint8_t>{};
}

// Sector 0 and every sector of partition 1 that is not all zeros, from its boot
// sector to the end of the first 64 clusters.
std::vector<uint8_t> FatSeed(BlockDevice& card) {
    const std::vector<uint8_t> boot = Read(card, fuzz::kFatStart, 1);
    const std::optional<FatVolume> v = ParseFat16BootSector(boot, fuzz::kFatStart, fuzz::kFatSectors);
    if (!v) return {};
    std::map<uint64_t, std::vector<uint8_t>> pieces;
    pieces[0] = Read(card, 0, 1);
    const uint64_t end = uint64_t{v->dataStart} + 64ull * v->sectorsPerCluster;
    const std::vector<uint8_t> all = Read(card, fuzz::kFatStart, end);
    if (all.empty()) return {};
    for (uint64_t i = 0; i < end; ++i) {
        const auto first = all.begin() + std::ptrdiff_t(i * 512);
        if (std::any_of(first, first + 512, [](uint8_t b) { return b != 0; }))
            pieces[fuzz::kFatStart + i] = std::vector<uint8_t>(first, first + 512);
    }
    return fuzz::PiecesOf(fuzz::kCardSectors, pieces);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvid-fuzz-seeds IMAGE OUTDIR\n");
        return 2;
    }
    const std::string image = argv[1], out = argv[2];
    auto opened = FileBlockDevice::Open(image, FileAccess::ReadOnly);
    if (!opened.device) {
        std::fprintf(stderr, "cannot open %s\n", image.c_str());
        return 1;
    }
    BlockDevice& card = *opened.device;
    CRecordSource src;
    PickSource(src, image);
    if (Analyse(src) != kDone) {
        std::fprintf(stderr, "%s: analysis failed\n", image.c_str());
        return 1;
    }
    const uint32_t S = src.header.firstHeaderSector, L = src.header.lastHeaderSector;
    if (S != fuzz::kRecorderStart || L != fuzz::kRecorderLast || card.SizeBytes() != fuzz::kCardSectors * 512) {
        std::fprintf(stderr, "%s: not the fuzzed card geometry (S %u, L %u)\n", image.c_str(), S, L);
        return 1;
    }
    std::map<uint64_t, std::vector<uint8_t>> pieces;
    for (uint64_t s : {uint64_t{0}, uint64_t{fuzz::kFatStart}, uint64_t{S}, uint64_t{S} + 1, uint64_t{L} - 1, uint64_t{L}})
        pieces[s] = Read(card, s, 1);
    bool ok = Save(out + "/header_load", fuzz::PiecesOf(fuzz::kCardSectors, pieces));
    const std::vector<uint8_t> fat = FatSeed(card);
    if (fat.empty()) {
        std::fprintf(stderr, "%s: partition 1 holds no readable FAT16 volume\n", image.c_str());
        return 1;
    }
    ok = ok && Save(out + "/fat_read", fat);

    const CCardHeader& h = src.header.header1;
    const uint32_t end = std::max({h.contEnd.Get(), h.eventEnd.Get(), h.histEnd.Get(), S + 1});
    ok = ok && Save(out + "/card", Read(card, S, uint64_t{end} - S + 1));

    const CKVRecList* c = src.continuous.empty() ? nullptr : &src.continuous.front();
    const CKVRecList* e = src.event.empty() ? nullptr : &src.event.front();
    const CKVLogList* hl = src.history.empty() ? nullptr : &src.history.front();
    const auto one = Backup(src, card, c, e, hl, 5);
    const auto first = Backup(src, card, c, nullptr, nullptr, 9);
    const auto second = Backup(src, card, nullptr, e, nullptr, 200);
    if (one.empty() || first.empty() || second.empty()) {
        std::fprintf(stderr, "%s: backup failed\n", image.c_str());
        return 1;
    }
    ok = ok && Save(out + "/backup1", fuzz::BackupFolder::Join(one, {}));
    ok = ok && Save(out + "/backup2", fuzz::BackupFolder::Join(first, second));
    return ok ? 0 : 1;
}
