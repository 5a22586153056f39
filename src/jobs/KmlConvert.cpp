/*
 * Exports the open recording's GPS track as a KML file. Write reads every frame through
 * ReadKmlFrame, streams placemarks straight to the file and collects the route coordinates in
 * memory, writing the route folder only after the loop. Any write failure is told through the
 * prompt and returns 1. Run records the result and deletes the partly written file on any non-zero
 * code, including a cancellation.
 */
#include "jobs/KmlConvert.h"
#include "jobs/KmlStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "jobs/ExportErrors.h"
#include "jobs/JobContext.h"
#include "jobs/MovieConvert.h"
#include "playback/ViewerSession.h"

namespace corvid {

namespace {

// Writes text to the document, remembering the first failure's errno.
class KmlFile {
public:
    explicit KmlFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The errno of a failed open is kept for the message that Write tells.
        if (fd_ < 0) error_ = errno;
    }
    ~KmlFile() { Close(); }
    bool Open() const { return fd_ >= 0; }
    int Error() const { return error_; }
    bool Write(const std::string& text) {
        const char* p = text.data();
        size_t n = text.size();
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            // A zero-byte write counts as ENOSPC so the loop cannot spin; short writes advance the
            // pointer and retry the rest.
            if (w <= 0) {
                error_ = w < 0 ? errno : ENOSPC;
                return false;
            }
            p += w;
            n -= size_t(w);
        }
        return true;
    }
    bool Close() {
        if (fd_ < 0) return true;
        const int r = ::close(fd_);
        fd_ = -1;
        // A close error is kept only if no earlier error was recorded; fd_ is reset so the
        // destructor's Close does nothing.
        if (r != 0 && !error_) error_ = errno;
        return r == 0;
    }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace

bool ReadKmlFrame(CViewerSession& session, uint32_t i, KmlFrame& out) {
    // Reset first so that a frame which cannot be read carries no fix.
    out = KmlFrame{};
    if (i >= session.params.frameCount) return false;
    if (session.currentKind == kKindContinuous || session.currentKind == kKindEvent) {
        if (!session.video.LocateOnly(i)) return false;
        const LastFrameValues& v = session.video.Last();
        // Continuous and event frames take the fix from bit 0 of their GPS status, and history
        // records take it from bit 1.
        out.fix = (v.gpsStatus & 1) != 0;
        out.point = {v.longitude, v.latitude, v.speed, v.heading, v.time};
        return true;
    }
    if (session.currentKind == kKindHistory) {
        if (!session.history.LocateFrame(i)) return false;
        const CLogRecord& r = session.history.Current();
        out.fix = (r.gpsStatus.Get() & 2) != 0;
        out.point = {r.longitudeDeg, r.latitudeDeg, r.speedKmh, r.headingDeg, r.time};
        return true;
    }
    return false;
}

bool KmlValuesValid(int density, int width, int transparency) {
    return density >= 1 && density <= 31 && width >= 1 && width <= 11 && transparency >= 0 && transparency <= 255;
}

CKmlConvertJob::CKmlConvertJob(CViewerSession& session, IUserPrompt* prompt, KmlSettings settings)
    : session_(session), prompt_(prompt), settings_(std::move(settings)) {}

std::string CKmlConvertJob::Path() const { return KmlPath(settings_.folder, settings_.fileName); }

void CKmlConvertJob::Tell(const char* text) {
    if (prompt_) prompt_->Tell(kKmlCaption, text);
}

uint8_t CKmlConvertJob::Run(JobContext& context) {
    const uint8_t r = Write(context);
    result = r;
    if (r != 0) {
        struct stat st {};
        const std::string path = Path();
        // lstat does not follow a link, so a link at the path is removed rather than its target; a
        // directory is left alone.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    return r;
}

uint8_t CKmlConvertJob::Write(JobContext& context) {
    pointsWritten = routeCoordinates = 0;
    KmlFile file(Path());
    // A file that cannot be written names the cause and the path; the SD card
    // write-protect text only for a folder on the card itself.
    auto tellWriteError = [&](int e) {
        const bool onCard = e == EROFS && FolderIsOnCard(settings_.folder, session_.source.sourcePath);
        Tell(ExportWriteErrorText(e, Path(), onCard).c_str());
    };
    if (!file.Open()) {
        tellWriteError(file.Error());
        return 1;
    }
    auto write = [&](const std::string& text) {
        if (file.Write(text)) return true;
        tellWriteError(file.Error());
        return false;
    };

    const uint32_t n = session_.params.frameCount;
    KmlFrame frame;
    TimeValue first = kNullTime;
    // With no frames or an unreadable frame 0, the time stays kNullTime.
    if (n > 0 && ReadKmlFrame(session_, 0, frame)) first = frame.point.time;
    const std::string routeName = settings_.routeName.empty() ? KmlRouteName(first) : settings_.routeName;

    if (!write("\xEF\xBB\xBF") || !write(KmlHead(first, settings_.transparency, settings_.colour, settings_.width)))
        return 1;
    if (settings_.points && !write(kKmlPointsOpen)) return 1;

    // Points go on frames whose index is a multiple of density and that have a fix, not on every
    // n-th fix: with density 10, only frames 0, 10, 20 and so on.
    const uint32_t density = settings_.density > 0 ? uint32_t(settings_.density) : 1;
    std::string route;
    uint64_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // A cancel or card removal code becomes the job's result, and Run then removes the file.
        if (const uint8_t c = context.CheckCancel(); c != 0) return c;
        if (ReadKmlFrame(session_, i, frame) && frame.fix) {
            if (settings_.route) {
                route += KmlRouteCoordinate(frame.point.longitude, frame.point.latitude);
                ++routeCoordinates;
            }
            if (settings_.points && i % density == 0) {
                if (!write(KmlPlacemark(frame.point, pointsWritten == 0, settings_.iconHost))) return 1;
                ++pointsWritten;
            }
        }
        context.Progress(int(acc / 1000));
        // acc counts thousandths of a percent: with 3 frames the step is 33333, so the bar shows
        // 0, 33 and 66. n is never zero inside the loop.
        acc += 100000 / n;
    }
    if (settings_.points && !write(kKmlFolderClose)) return 1;
    if (settings_.route && !write(KmlRouteFolder(routeName, route))) return 1;
    if (!write(kKmlTail)) return 1;
    // close can fail too, for example with EIO, and that fails the export just as a failed write
    // does.
    if (!file.Close()) {
        tellWriteError(file.Error());
        return 1;
    }
    return 0;
}

} // namespace corvid
