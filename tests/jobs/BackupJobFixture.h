// Backup job fixtures: a small card built by corvid-mkcard, analysed in process,
// and the list rows of a source in a comparable form.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "jobs/BackupJob.h"
#include "jobs/JobContext.h"
#include "platform/MessageQueue.h"
#include "playback/ViewerSession.h"
#include "recording/Analyse.h"
#include "recording/RecordTexts.h"

namespace corvid::backupjobtest {

namespace fs = std::filesystem;

// Three continuous recordings (one of three segments, one parked), an event of two
// segments, two history recordings; N = 1.
inline std::string CardScenario() {
    auto rec = [](const std::string& start, const std::string& segs, const std::string& extra = "") {
        return "{\"start\": \"2024-05-01 " + start + "\", \"segments\": [" + segs +
               "], \"rate\": 2, \"keyInterval\": 3, \"sound\": false" + (extra.empty() ? "" : ", " + extra) + "}";
    };
    return "{\"sectors\": 1100000, \"cardId\": \"CARD-B\", \"deviceId\": \"DEV-7\", \"header\": {\"historyInterval\": 0}, "
           "\"areas\": {\"contStart\": 1000000, \"contEnd\": 1019999, \"eventStart\": 1020000, \"eventEnd\": 1039999, "
           "\"histStart\": 1040000, \"histEnd\": 1040199}, "
           "\"continuous\": {\"recordings\": [" +
           rec("10:00:00", "6") + ", " + rec("10:10:00", "4, 5, 3") + ", " + rec("10:20:00", "4", "\"kind\": 4") +
           "]}, \"event\": {\"recordings\": [" +
           rec("10:05:00", "3, 3", "\"kind\": 2, \"events\": [{\"segment\": 1, \"record\": 0, \"at\": 3, \"trigger\": 4}]") +
           "]}, \"history\": {\"recordings\": [{\"start\": \"2024-05-01 10:00:00\", \"records\": 30}, "
           "{\"start\": \"2024-05-01 11:00:00\", \"records\": 7}]}}";
}

// One row: the four texts after "No." and the counts.
struct Row {
    std::string time, third, deviceId, cardId;
    uint64_t count = 0, segments = 0;
    bool operator==(const Row&) const = default;
};
inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.time << " " << r.third << " " << r.deviceId << " " << r.cardId << " " << r.count << "/"
        << r.segments << "}";
}

inline std::vector<Row> Rows(const CViewerSession& s, uint8_t type) {
    std::vector<Row> v;
    const ListRows& rows = s.Rows(type);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        Row row{r.time, r.periodOrTrigger, r.deviceId, r.cardId};
        if (type == kListHistory) {
            row.count = s.source.history.at(i).RecordCount();
        } else {
            const auto& e = (type == kListEvent ? s.source.event : s.source.continuous).at(i);
            row.count = e.totalFrames;
            row.segments = e.segments.size();
        }
        v.push_back(row);
    }
    return v;
}

// Picks and analyses a source; false when the analysis fails.
inline bool Open(CViewerSession& s, const std::string& path) {
    PickSource(s.source, path);
    return s.BuildLists(AnalyseControl{}) == 0;
}

// A fresh empty folder below the temporary folder.
inline fs::path NewFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("corvid-backup-job-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The progress window of a run without a window: records the notices, and can
// post a message to the worker's queue when a given progress position arrives.
class Window : public IMessageTarget {
public:
    explicit Window(MessageQueue& worker) : worker_(worker) {}
    void Post(const Message& m) override {
        notices.push_back(m);
        if (m.id == WM_JOB_PROGRESS && injectAt >= 0 && int(m.wParam) == injectAt) worker_.Post({inject, 0, 0});
    }
    std::vector<Message> notices;
    int injectAt = -1;
    uint32_t inject = 0;

private:
    MessageQueue& worker_;
};

// Runs the job on this thread with its own queue.
inline uint8_t RunJob(CBackupJob& job, MessageQueue& queue, Window& window) {
    JobContext context(queue, window, 8);
    return job.Run(context);
}

inline std::string Sha256(const std::string& path) {
    return test::RunCommand("sha256sum '" + path + "'").out.substr(0, 64);
}

} // namespace corvid::backupjobtest
