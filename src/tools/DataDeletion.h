// Deleting the recorded data of a card and/or putting its record settings back to
// their initial values. Recordings are not erased: the header's deletion marks
// are set to the newest pass numbers and the generation advances, so the
// recorder and the viewer treat the areas as empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "card/CardDevice.h"
#include "recording/CardHeaderState.h"
#include "recording/RecordedData.h"
#include "tools/UserPrompt.h"

namespace corvid {

// Outcome of CDataDeletion::Run.
inline constexpr uint8_t kDeletionDone = 1;      // completed and reported
inline constexpr uint8_t kDeletionCancelled = 2; // nothing chosen, or the question was declined
inline constexpr uint8_t kDeletionStopped = 3;   // stopped part-way (reported when a failure)

inline constexpr const char* kMsgWriteFailed = "SDカードへの書き込みに失敗しました。";

class CDataDeletion {
public:
    // `device` is the card opened for writing; `state` its loaded header state
    // (header copy 1, parameter records copy 1, S and L).
    CDataDeletion(CCardDevice& device, const CardHeaderState& state) : device_(device), state_(state) {}

    bool deleteData = true; // "録画データ削除"
    bool initialise = true; // "記録設定データ初期化"
    // Mount point of the card's FAT partition ("" when it is not mounted): its
    // config folder is emptied when initialising.
    std::string configRoot;
    // The recording lists' newest pass numbers: set when the lists are loaded,
    // otherwise loadLists is called (false: the list load did not finish).
    bool listsLoaded = false;
    PassNumbers passes;
    std::function<bool(PassNumbers&)> loadLists;
    // Whether the card still holds recorded data; by default read from the card.
    std::function<bool()> hasRecordedData;

    uint8_t Run(IUserPrompt& prompt);

    // The generation was advanced (the recorded data count as deleted).
    bool Deleted() const { return deleted_; }
    // The working copy as written.
    const CardHeaderState& Result() const { return work_; }

private:
    bool EmptyConfigFolder(IUserPrompt& prompt);

    CCardDevice& device_;
    const CardHeaderState& state_;
    CardHeaderState work_;
    bool deleted_ = false;
};

// The list load the deletion needs when no lists are loaded: scans the continuous
// and event rings and the history ring of the loaded header and gives their
// newest pass numbers. False when a scan fails.
bool LoadNewestPasses(CCardDevice& device, const CCardHeader& header, PassNumbers& passes);

} // namespace corvid
