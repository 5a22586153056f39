// Writes one planned backup file: the plain header, then, scrambled with the file's
// key byte, the map, the sector-0 copy, header copy 1 and its parameter records,
// the recording ranges, the mirror parameter records and header copy 2. The data of
// every range lands exactly at its file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "card/BlockDevice.h"
#include "recording/BackupWriter.h"

namespace corvid {

// Fills `out` with the card bytes at card byte position cardPosition, which lie in
// `range` (label says where a backup-folder source keeps them). Plain card bytes:
// the writer scrambles them.
using BackupRangeReader = std::function<bool(const CBackupRange& range, const BackupRangeLabel& label,
                                             uint64_t cardPosition, std::span<uint8_t> out)>;
// Appends bytes to the file being written.
using BackupSink = std::function<bool(std::span<const uint8_t>)>;
// Asked after the front of the file is written and before every later piece; false stops.
using BackupKeepGoing = std::function<bool()>;

enum class BackupWriteResult : uint8_t {
    Written = 0,
    ReadFailed = 1,   // the source refused a range
    WriteFailed = 2,  // the sink refused bytes
    Stopped = 3,      // keepGoing said stop
    NotReady = 4,     // no such file, or the plan is not finished
};

inline constexpr size_t kBackupDefaultPieceBytes = size_t{4} << 20;

BackupWriteResult WriteBackupFile(const CBackupWriter& writer, size_t file, const BackupRangeReader& read,
                                  const BackupSink& sink, const BackupKeepGoing& keepGoing = {},
                                  size_t pieceBytes = kBackupDefaultPieceBytes);

// As above into a new file at path (created or truncated, mode 0644). A file that
// could not be written completely is removed again.
BackupWriteResult WriteBackupFileToPath(const CBackupWriter& writer, size_t file,
                                        const BackupRangeReader& read, const std::string& path,
                                        const BackupKeepGoing& keepGoing = {},
                                        size_t pieceBytes = kBackupDefaultPieceBytes);

// A range reader over a card medium: card byte positions read as they are.
BackupRangeReader CardRangeReader(BlockDevice& card);

} // namespace corvid
