// What the export jobs say when a file cannot be written: the real cause (full
// disk, read-only folder, permission denied, missing folder) and the path. The
// SD card write-protect text is kept for a folder on the card itself.
#pragma once

#include <cstdint>
#include <string>

namespace corvid {

// Whether folder lies on the file system of the picked card source (the mount
// point of its first partition). False for image files and unresolvable sources.
bool FolderIsOnCard(const std::string& folder, const std::string& cardSource);

// The message for a file at path that could not be created or written (errno err).
std::string ExportWriteErrorText(int err, const std::string& path, bool onCard);

// Why a destination folder cannot be used ("" when it is a folder): the message
// for a missing folder, or the permission text when it cannot be looked into.
std::string ExportFolderProblem(const std::string& folder);

// Free bytes for an unprivileged writer in folder's file system; UINT64_MAX when
// unknown.
uint64_t FreeBytes(const std::string& folder);

} // namespace corvid
