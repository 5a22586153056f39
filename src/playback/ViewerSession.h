// The viewer session: holds the recording source of the open card or backup
// folder and the ready-made row texts of its three lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/HistoryDecoder.h"
#include "playback/PlaybackPicture.h"
#include "playback/VideoStream.h"
#include "playback/ViewerSessionFrames.h"
#include "recording/Analyse.h"
#include "recording/HistoryStream.h"
#include "recording/RecordSource.h"

namespace corvid {

class JobContext;

// The five text columns of one list row: "No.", "時刻", "期間" or "トリガ", "機器ID",
// "SDカードID".
struct ListRow {
    std::string no;
    std::string time;
    std::string periodOrTrigger;
    std::string deviceId;
    std::string cardId;
};

// The rows of one list and the list view's check box per row.
struct ListRows {
    uint16_t count = 0;
    std::vector<ListRow> rows;
    std::vector<uint8_t> selected;   // 1 = ticked
};

// List-build progress positions after the continuous and the event list.
inline constexpr int kProgressRowsContinuous = 4;
inline constexpr int kProgressRowsEvent = 5;

class CViewerSession {
public:
    CRecordSource source;

    // Runs the source's analysis and builds the row texts of the three lists.
    // Returns 0, or the analysis result unchanged (no rows are built then).
    uint8_t BuildLists(const AnalyseControl& control);
    // The same under a job: checkpoints and progress go through the context.
    uint8_t BuildLists(JobContext& context);

    // Rows of list type 1 (continuous), 2 (event) or 4 (history); throws
    // std::invalid_argument for any other type.
    const ListRows& Rows(uint8_t listType) const;
    bool ListsBuilt() const { return listsBuilt_; }

    // Frees the row texts and resets the source (the picked path stays); closes the
    // open recording first.
    void CloseAll();

    // ---- Playback: the open recording and its current frame (ViewerSessionFrames.cpp) ----
    // The window that receives the streams' indexing messages and the jobs' notices.
    IMessageTarget* owner = nullptr;
    uint8_t currentKind = kKindNone;   // RecordingKind
    uint16_t currentIndex = 0;
    RecordingParams params;
    FrameInfo frame;
    // Trigger points of the open recording: labels and frame numbers.
    std::vector<std::string> triggerLabels;
    std::vector<uint32_t> triggerFrames;
    // The main frame bitmap and the four extra slots (print preview).
    FrameBitmap bitmap;
    std::array<FrameBitmap, 4> slots;
    uint8_t slotMask = 0;
    // The sound chunk of the last LoadSoundChunk.
    std::vector<uint8_t> soundChunk;
    uint32_t soundLength = 0;

    CVideoStream video;
    CHistoryStream history;
    CHistoryDecoder historyDecoder;

    // Opens entry currentIndex of the continuous (kind 1) or event (kind 2) list.
    bool LoadRecording(const StreamPoll& poll = {});
    // Opens the ticked history entries (entry currentIndex alone when none is ticked).
    bool LoadHistory(const ScanControl& control = {});
    void RebuildTriggerPoints(uint8_t kind);
    bool UpdateFrameInfo(uint32_t f, uint8_t kind);
    // The frame's coded picture size when it is a key frame, 0 when not, -1 unknown;
    // for history the row's picture size. Writes f to outFrame.
    int64_t UpdateFrameInfoForSkip(uint32_t f, uint8_t kind, uint32_t& outFrame);
    bool UpdateFrameTime(uint32_t f, uint8_t kind);
    bool ShowFrame(uint32_t f, uint8_t kind);
    bool SeekFrame(uint32_t f, uint8_t kind);
    bool InfoTextForExport(uint32_t f);
    bool InfoForLastFrame();
    bool DecodeSequential(uint32_t f);
    bool DecodeRandom(uint32_t f);
    bool DecodeOnly(uint32_t f);
    bool DecodeIntoSlot(uint32_t f, uint8_t slot);
    bool LoadSoundChunk(uint32_t f);
    // True on failure.
    bool EncodeJpegToFile(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                          const std::string& fileName, const JpegPoll& poll = {});
    // 0 success, 1 nothing produced, 2 / 4 cancelled; out is replaced only on success
    // (its length is 0 on failure).
    uint8_t EncodeJpegToMemory(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                               std::vector<uint8_t>& out, const JpegPoll& poll = {});
    uint8_t EncodeJpegPlanesToMemory(const YuvPlanes& planes, std::vector<uint8_t>& out, const JpegPoll& poll = {});
    // Exports that sample the decoder's planes themselves: decodes of
    // DecodeSequential / DecodeRandom then leave the picture in video.Planes() and
    // the bitmap untouched.
    void SetDecodePlanesOnly(bool on) { video.SetPlanesOnly(on); }
    // Playback: ShowFrame, SeekFrame, DecodeSequential and DecodeRandom hand their
    // picture on as `sharedPicture` instead of copying it into the bitmap; pictures of
    // event and continuous recordings then stay the decoder's planes (no BGR24).
    void SetSharedPictures(bool on);
    bool SharedPictures() const { return sharedPictures_; }
    // The newest picture in that mode; null after a frame without one.
    SharedPicture sharedPicture;
    void CloseRecording();

private:
    enum class Refresh { Playback, Other, Export };
    bool RefreshInfo(uint32_t f, uint8_t kind, Refresh how);
    bool CopyPicture(FrameBitmap& target, uint8_t kind);
    // The decoded picture into the bitmap, or into sharedPicture in that mode.
    bool TakePicture(uint8_t kind);
    bool sharedPictures_ = false;

private:
    void BuildRows(uint8_t listType, ListRows& out) const;

    std::array<ListRows, 3> rows_;   // continuous, event, history
    bool listsBuilt_ = false;
};

// AnalyseControl over a job context (CheckCancel and Progress).
AnalyseControl JobAnalyseControl(JobContext& context);

} // namespace corvid
