// The recorder's files in the "config" folder of the card's FAT partition
// ("version.ini", "time.ini", "carpulsetype.ini", ...), however the card is reached:
// below the mount point of its file system, inside a backup folder, or read straight
// from the FAT partition of a card image or of a card whose file system is not
// mounted. Writing is for a mounted file system only (WritableRoot).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/BlockDevice.h"
#include "card/FatFileReader.h"

namespace corvid {

inline constexpr const char* kConfigFolder = "config";
// The config files are a few lines; anything larger is not read.
inline constexpr uint32_t kConfigFileMaxBytes = kFatMaxFileBytes;

class IConfigFiles {
public:
    virtual ~IConfigFiles() = default;
    // Whether "config/<name>" exists (a folder of that name counts: it is there, but
    // cannot be read).
    virtual bool Exists(const std::string& name) const = 0;
    // The bytes of "config/<name>"; nullopt when it is missing or cannot be read.
    virtual std::optional<std::string> Read(const std::string& name) const = 0;
    // The folder below which "config/" may be written (a mounted file system), or ""
    // when these files can only be read.
    virtual std::string WritableRoot() const { return {}; }
};

// "<root>/config/<name>" in a folder: the card's mount point or a backup folder.
class FolderConfigFiles final : public IConfigFiles {
public:
    explicit FolderConfigFiles(std::string root);
    bool Exists(const std::string& name) const override;
    std::optional<std::string> Read(const std::string& name) const override;
    std::string WritableRoot() const override { return root_; }

private:
    std::string Path(const std::string& name) const;
    std::string root_;
};

// "config/<name>" in the FAT16 volume of the medium's first partition. Read only.
class FatConfigFiles final : public IConfigFiles {
public:
    explicit FatConfigFiles(std::shared_ptr<BlockDevice> medium);
    // Whether the medium's first partition holds a FAT16 volume that can be read.
    bool HasVolume() const { return reader_.has_value(); }
    bool Exists(const std::string& name) const override;
    std::optional<std::string> Read(const std::string& name) const override;

private:
    std::optional<FatFileReader> reader_;
};

} // namespace corvid
