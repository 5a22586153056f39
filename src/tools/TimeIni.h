// "config/time.ini" on the card's FAT partition: the date-time the recorder sets
// its clock to, "[SET]\nLOCALTIME=YYYY.MM.DD;hh:mm:ss".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "card/ConfigFiles.h"

namespace corvid {

// Calendar fields of a local date-time as the date and time pickers hold them.
struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalDateTime&) const = default;
    // A real calendar date-time within the pickers' range 2000-01-01 00:00:00 to
    // 2099-12-31 23:59:59.
    bool IsValid() const;
    // "%Y.%m.%d;%H:%M:%S"
    std::string IniText() const;
    // The local time now.
    static LocalDateTime Now();
};

// Result of writing or removing one of the card's config files.
enum class ConfigFileResult : uint8_t {
    Ok = 0,
    Failed = 1,          // the file or folder could not be written or removed
    WriteProtected = 2,  // the medium is read-only (EROFS)
};

inline constexpr const char* kTimeIniName = "time.ini";

// The date-time of the last line that starts with "LOCALTIME" ("=" then year "."
// month "." day ";" hour ":" minute ":" second, each the decimal number its leading
// digits give); nullopt when no such line exists or its fields are no valid date-time.
std::optional<LocalDateTime> ParseTimeIni(std::string_view text);
// "[SET]\nLOCALTIME=" followed by IniText().
std::string TimeIniText(const LocalDateTime& t);

// Reads config/time.ini (nullopt when there are no config files, the file is missing
// or unreadable, or it names no valid date-time).
std::optional<LocalDateTime> ReadTimeIni(const IConfigFiles* files);
// Creates <root>/config when missing and writes time.ini.
ConfigFileResult WriteTimeIni(const std::string& root, const LocalDateTime& t);
// Deletes <root>/config/time.ini when it exists and is no folder.
ConfigFileResult RemoveTimeIni(const std::string& root);

// Shared by the config files: <root>/config/<name>, and creating the folder.
std::string ConfigFilePath(const std::string& root, const std::string& name);
ConfigFileResult EnsureConfigFolder(const std::string& root);
// Maps an errno value to a result.
ConfigFileResult ConfigFileError(int err);

} // namespace corvid
