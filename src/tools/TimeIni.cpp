/*
 * Reads, writes and removes the recorder's clock-setting file. ParseTimeIni scans the text line by
 * line and keeps the value of the last line starting with "LOCALTIME". ParseValue splits that
 * value into six numbers with LeadingNumber, and IsValid checks the final result once. Reading
 * goes through IConfigFiles, while writing and removing work on the card root with POSIX calls.
 * WriteTimeIni first runs EnsureConfigFolder, then truncates and rewrites the file. Each errno is
 * mapped by ConfigFileError, so a read-only medium (EROFS) is told apart from other failures.
 */
#include "tools/TimeIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace corvid {

namespace {

// Gregorian rule: 2000 is a leap year because it divides by 400, and 2024 because it divides by 4
// but not by 100.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, which IsValid checks before calling; for example DaysIn(2024, 2) is 29
    // and DaysIn(2023, 2) is 28.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The decimal value of the leading digits at pos (0 when none); pos moves past them.
// Values are capped so that absurd digit runs cannot overflow.
int LeadingNumber(std::string_view s, size_t& pos) {
    long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Once v reaches 100000000, further digits are consumed but ignored, so v never exceeds
        // 999999999 and the int cast cannot overflow.
        if (v < 100000000) v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    // An empty digit run gives 0; that fails IsValid for year, month or day but passes for hour,
    // minute or second.
    return int(v);
}

// Parses "Y.M.D;h:m:s" from the text after "=".
std::optional<LocalDateTime> ParseValue(std::string_view v) {
    static constexpr char kSeparators[5] = {'.', '.', ';', ':', ':'};
    int f[6] = {};
    size_t pos = 0;
    // Each of the first five fields must be followed directly by its separator; nothing after the
    // seconds is checked. For example "2024.3.5;7:8:9 x" gives {2024,3,5,7,8,9}.
    for (int i = 0; i < 6; ++i) {
        f[i] = LeadingNumber(v, pos);
        if (i < 5) {
            if (pos >= v.size() || v[pos] != kSeparators[i]) return std::nullopt;
            ++pos;
        }
    }
    // No range check here; ParseTimeIni applies IsValid to the final result.
    return LocalDateTime{f[0], f[1], f[2], f[3], f[4], f[5]};
}

} // namespace

bool LocalDateTime::IsValid() const {
    // The year and month are checked first, so DaysIn below always gets an in-range month index.
    if (year < 2000 || year > 2099 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysIn(year, month)) return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

std::string LocalDateTime::IniText() const {
    char buf[64];
    // 64 bytes fit any six ints, so out-of-range fields are widened rather than cut off.
    std::snprintf(buf, sizeof buf, "%04d.%02d.%02d;%02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

LocalDateTime LocalDateTime::Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // If the conversion fails, the result is the default 2000-01-01 00:00:00.
    if (!localtime_r(&t, &tm)) return {};
    // tm_year counts from 1900 and tm_mon from 0, so tm_year 124 with tm_mon 2 becomes 2024 and 3.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<LocalDateTime> ParseTimeIni(std::string_view text) {
    std::optional<LocalDateTime> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Handles files with CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first nine characters are compared, so "LOCALTIMEX=..." matches too. A later
        // match overwrites an earlier one, so a malformed last line discards a good earlier one.
        if (line.substr(0, 9) == "LOCALTIME") {
            const size_t eq = line.find('=');
            found = eq == std::string_view::npos ? std::nullopt : ParseValue(line.substr(eq + 1));
        }
        start = end + 1;
    }
    // Validity is judged only for the last matching line.
    if (found && !found->IsValid()) return std::nullopt;
    return found;
}

std::string TimeIniText(const LocalDateTime& t) { return "[SET]\nLOCALTIME=" + t.IniText(); }

std::string ConfigFilePath(const std::string& root, const std::string& name) {
    std::string p = root;
    // Adds exactly one slash; an empty root yields "/config/<name>".
    if (p.empty() || p.back() != '/') p += '/';
    return p + kConfigFolder + "/" + name;
}

ConfigFileResult ConfigFileError(int err) {
    return err == EROFS ? ConfigFileResult::WriteProtected : ConfigFileResult::Failed;
}

ConfigFileResult EnsureConfigFolder(const std::string& root) {
    if (root.empty()) return ConfigFileResult::Failed;
    std::string dir = root;
    if (dir.back() != '/') dir += '/';
    dir += kConfigFolder;
    struct stat st {};
    // An existing non-folder at the path is a failure, not something to replace.
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ConfigFileResult::Ok : ConfigFileResult::Failed;
    // mkdir creates one level only, so the root itself must already exist.
    if (::mkdir(dir.c_str(), 0777) == 0) return ConfigFileResult::Ok;
    return ConfigFileError(errno);
}

std::optional<LocalDateTime> ReadTimeIni(const IConfigFiles* files) {
    if (!files) return std::nullopt;
    const std::optional<std::string> text = files->Read(kTimeIniName);
    if (!text) return std::nullopt;
    return ParseTimeIni(*text);
}

ConfigFileResult WriteTimeIni(const std::string& root, const LocalDateTime& t) {
    const ConfigFileResult folder = EnsureConfigFolder(root);
    if (folder != ConfigFileResult::Ok) return folder;
    const std::string path = ConfigFilePath(root, kTimeIniName);
    // O_TRUNC makes sure a shorter text fully replaces a longer old file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ConfigFileError(errno);
    const std::string text = TimeIniText(t);
    size_t done = 0;
    int err = 0;
    // write may accept fewer bytes than asked, so the loop resumes at the offset done; EINTR
    // retries without losing progress.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += size_t(n);
    }
    // A close error is reported only when no write error was already recorded.
    if (::close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? ConfigFileResult::Ok : ConfigFileError(err);
}

ConfigFileResult RemoveTimeIni(const std::string& root) {
    if (root.empty()) return ConfigFileResult::Failed;
    const std::string path = ConfigFilePath(root, kTimeIniName);
    struct stat st {};
    // A missing file, or a folder with that name, counts as nothing to remove. lstat makes a
    // symbolic link be unlinked itself rather than followed.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ConfigFileResult::Ok;
    if (::unlink(path.c_str()) == 0) return ConfigFileResult::Ok;
    return ConfigFileError(errno);
}

} // namespace corvid
