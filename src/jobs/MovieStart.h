// The movie dialog's decisions without a window: its defaults from the recording's
// first and last frames (the section, whether it can be chosen at all), and the
// checks and questions of its start button.
#pragma once

#include <string>

#include "record/TimeValue.h"
#include "tools/UserPrompt.h"

namespace corvid {

inline constexpr const char* kMovieSectionOrder = "変換区間の終了時間は\n開始時間より大きくしてください。";
inline constexpr const char* kMovieWholeQuestion =
    "開始時間が終了時間より大きいため、\n録画データの先頭から末尾まで全てを変換します。\nよろしいですか？";
inline constexpr const char* kMovieLongQuestion =
    "動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行しますか？";

// What the dialog shows when it opens.
struct MovieDialogDefaults {
    TimeValue start = kNullTime;  // the first frame's time
    TimeValue end = kNullTime;    // the last frame's time
    // The clock ran backwards and only the last frame has a fix: the whole recording
    // is converted and the pickers are disabled.
    bool wholeRecording = false;
    // The section cannot be chosen: the start button is disabled.
    bool startDisabled = false;
    // (Also set when every frame has the same second.)
    // Start and end fall on different days: the date pickers are enabled (limited to
    // start .. end); on the same day they are disabled.
    bool datesDiffer = false;
};
MovieDialogDefaults PlanMovieDialog(TimeValue firstTime, bool firstFix, TimeValue lastTime, bool lastFix);

// A date picker's day and a time picker's time joined into one local time.
TimeValue JoinDateAndTime(TimeValue date, TimeValue timeOfDay);

struct MovieStartInput {
    std::string folder;
    std::string fileName;
    TimeValue start = kNullTime;
    TimeValue end = kNullTime;
    bool wholeRecording = false;
};

// The start button's checks and questions in their order: the folder, the path's
// length, replacing an existing first file, the name's characters, the section, and
// the question whether to spend the time. Messages and questions go to `prompt`.
// True when the conversion may begin.
bool MovieStartAllowed(const MovieStartInput& input, IUserPrompt& prompt);

} // namespace corvid
