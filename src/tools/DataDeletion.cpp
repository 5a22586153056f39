/*
 * Carries out the deletion tool on a working copy of the loaded header state. Run asks one
 * question that depends on the chosen parts. Initialising checks whether recorded data would be
 * lost, empties the config folder, resets the header and parameter records and recomputes the
 * areas. Deleting sets the deletion marks from the newest pass numbers, loading the lists first if
 * needed. The header is then written once, so no earlier step touches the card. LoadNewestPasses
 * is the scan the dialog supplies as loadLists.
 */
#include "tools/DataDeletion.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "recording/AreaScan.h"
#include "recording/CardAreas.h"
#include "recording/HeaderWriter.h"
#include "recording/HistoryScan.h"
#include "tools/InitialSettings.h"

namespace corvid {

namespace {

constexpr const char* kCaption = "記録設定";
constexpr const char* kWriteProtectedText =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";

} // namespace

// Any scan returning non-zero stops it with false and leaves `passes` unchanged. The history pass
// comes from the last history entry's `last` value, or 0 when the history is empty.
bool LoadNewestPasses(CCardDevice& device, const CCardHeader& header, PassNumbers& passes) {
    CUnitArray<CKVRecList> cont, event;
    if (ScanArea(device, header, kAreaContinuous, cont) != 0) return false;
    if (ScanArea(device, header, kAreaEvent, event) != 0) return false;
    CUnitArray<CKVLogList> hist;
    if (ScanHistory(device, HistoryRingOf(header), ScanControl{}, hist) != 0) return false;
    const uint32_t histPass = hist.empty() ? 0 : LogPass(hist.back().last);
    passes = NewestPassNumbers(cont, event, histPass);
    return true;
}

// Returns false only after a write-protect error has been shown. With no mount point, no config
// folder, or a path that is not a directory, there is nothing to do and it returns true.
bool CDataDeletion::EmptyConfigFolder(IUserPrompt& prompt) {
    if (configRoot.empty()) return true;
    const std::string dir = configRoot + "/config";
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    for (const std::string& n : names) {
        // errno is cleared first so that the EROFS test reflects this unlink alone. Other unlink
        // errors do not stop the loop.
        errno = 0;
        ::unlink((dir + "/" + n).c_str()); // a sub-folder stays
        if (errno == EROFS) {
            prompt.Tell("エラー", kWriteProtectedText);
            return false;
        }
    }
    ::rmdir(dir.c_str());
    return true;
}

uint8_t CDataDeletion::Run(IUserPrompt& prompt) {
    // Cleared at the start so that Deleted() describes only this run, including runs that stop
    // early.
    deleted_ = false;
    const char* question = nullptr;
    if (deleteData && initialise)
        question = "録画データの削除、\n記録設定データの初期化を行います。\nよろしいですか？";
    else if (deleteData)
        question = "録画データの削除を行います。\nよろしいですか？";
    else if (initialise)
        question = "記録設定データの初期化を行います。\nよろしいですか？";
    // With neither part chosen there is no question, and the run ends as cancelled without asking.
    if (!question || !prompt.Ask(kCaption, question, true)) return kDeletionCancelled;

    // All changes go to work_, so state_ stays as loaded and Result() returns exactly what was
    // written. Mode and model are read before ResetSettings can change them.
    work_ = state_;
    CCardHeader& h = work_.header1;
    const uint8_t mode = h.settings.recordMode.Get();
    const uint32_t m = h.modelCode.Get();

    if (initialise) {
        // Record mode 3 with a history span (end minus start) of exactly 43199 counts as standard.
        // Only a non-standard layout with recorded data triggers the extra question.
        const bool standard = mode == 3 && h.histEnd.Get() - h.histStart.Get() == 43199;
        const bool recorded = hasRecordedData ? hasRecordedData() : HasRecordedData(device_, h);
        if (!standard && recorded) {
            if (!prompt.Ask("録画データ削除", "設定が変更されたため録画データが削除されます。続行しますか？", false))
                return kDeletionStopped;
            // When deleteData is also chosen, the generation is advanced in that block below, so
            // it is not bumped twice.
            if (!deleteData) {
                BumpGeneration(h);
                deleted_ = true;
            }
        }
        if (!EmptyConfigFolder(prompt)) return kDeletionStopped;
        ResetSettings(h, m);
        if (work_.params1.empty()) work_.params1.resize(1); // the header now names one record
        const size_t n = work_.params1.size();
        for (size_t i = 0; i < n; ++i) ResetParams(work_.params1[i], uint8_t(i + 1), m);
        // Areas are laid out from the continuous start. For mode 2 with no continuous area, the
        // event start is used, up to the unchanged history end.
        uint32_t first = h.contStart.Get();
        if (first == 0 && mode == 2) first = h.eventStart.Get();
        ComputeAreas(h, first, h.histEnd.Get());
    }

    if (deleteData) {
        // The list load runs at most once per object. A missing or failing loadLists stops the run
        // before anything is written.
        if (!listsLoaded) {
            if (!loadLists || !loadLists(passes)) return kDeletionStopped;
            listsLoaded = true;
        }
        MarkDeleted(h, passes.continuous, passes.event, passes.history);
        BumpGeneration(h);
        deleted_ = true;
    }

    const uint8_t r = WriteHeader(device_, work_);
    if (r == kWriteProtected) {
        prompt.Tell("エラー", kWriteProtectedText);
        return kDeletionStopped;
    }
    if (r != kWriteOk) {
        // A header that did not reach the card must not be reported as deleted.
        prompt.Tell("エラー", kMsgWriteFailed);
        return kDeletionStopped;
    }

    const char* done = deleteData && initialise ? "録画データの削除、\n記録設定データの初期化が完了しました。"
                       : deleteData             ? "録画データの削除が完了しました。"
                                                : "記録設定データの初期化が完了しました。";
    prompt.Tell(kCaption, done);
    return kDeletionDone;
}

} // namespace corvid
