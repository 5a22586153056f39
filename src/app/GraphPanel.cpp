/*
 * Builds the meters, the small and large graph views and the history information lines from the
 * window's controls, then keeps them in step with the open recording. Both views draw one shared
 * CSensorGraph. RecordingLoaded clears and sizes it, then fills it either all at once from the
 * history samples or from whatever the frame table has indexed so far; IndexMessage then adds the
 * segments the decoder reports. ApplySnapshot rewrites the texts from each player snapshot and
 * reapplies trigger marks only when the snapshot's trigger serial differs from the last one taken.
 * A click on either graph becomes a frame and a jump posted to the player.
 */
#include "app/GraphPanel.h"

#include "app/CommandIds.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/WindowControls.h"
#include "jobs/HistorySearchSamples.h"
#include "platform/Messages.h"
#include "playback/Player.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"
#include "record/ValueText.h"
#include "ui/SensorGraphView.h"
#include "ui/SkinImages.h"

#include <QLabel>

#include <algorithm>

namespace corvid {

namespace {

// Object names are the decimal control ids, so ApplySnapshot can find each label that MeterLabel
// named with findChild<QLabel*>(Id(n)).
QString Id(int id) { return QString::number(id); }

// The six captions go in the same order as the values array in ApplySnapshot. Caption i is paired
// with label 6140 + i.
const char* const kHistoryInfoCaptions[] = {"記録開始時刻　:　", "本体時刻　　　:　", "GPS時刻　　　 :　",
                                            "緯度　　　　　:　", "経度　　　　　:　", "速度　　　　　:　"};

// The label becomes a child of `parent`, so the parent widget owns and deletes it. The translucent
// attribute and the transparent style sheet let the meter picture behind it show through. The
// label is returned so a caller can give it fixed text, as the axis letters get.
QLabel* MeterLabel(QWidget* parent, int id, const QRect& place, const QColor& colour, int pixels,
                   Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(parent);
    label->setObjectName(Id(id));
    label->setGeometry(place);
    label->setFont(ViewerFont(pixels, true));
    label->setAlignment(align);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3); background: transparent;")
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    return label;
}

// A trigger mark's label: the "%H:%M:%S" of its trigger label "%Y/%m/%d %H:%M:%S[…]".
std::string MarkLabel(const std::string& triggerLabel) {
    // In the label format, "%Y/%m/%d " takes 11 characters, so the hour starts at index 11 and its
    // colon sits at index 13. The 8 characters from 11 are "%H:%M:%S". A label shorter than 19
    // characters, or one without that colon, gives an empty mark label.
    return triggerLabel.size() >= 19 && triggerLabel[13] == ':' ? triggerLabel.substr(11, 8) : std::string();
}

// The length is passed explicitly because a string_view need not be null-terminated.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// This does nothing when findChild found nothing or the widget is not a QLabel. It also leaves an
// unchanged text alone, so a snapshot that repeats a value does not reset the label.
void SetText(QWidget* label, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(label); l && l->text() != text) l->setText(text);
}

} // namespace

CGraphPanel::CGraphPanel(IMainWindowHost& host, CWindowControls& controls) : host_(host), controls_(controls)
{
    QWidget* window = controls.Window();
    // The static_cast relies on control 1030 being a label; the layout table lists it as
    // ControlKind::Label.
    auto* time = static_cast<QLabel*>(controls.Make(1030));
    time->setFont(ViewerFont(12, true));
    time->setStyleSheet(QStringLiteral("color: rgb(255,255,255); background: transparent;"));

    // The meters over their background (2000): position at the top, speed inside the
    // dial, the three accelerations below it with their axes in the curves' colours.
    const QColor meter(200, 200, 200);
    QWidget* meters = controls.Make(2000);
    MeterLabel(meters, 2040, QRect(4, 3, 132, 13), meter, 11);
    MeterLabel(meters, 2041, QRect(4, 16, 132, 13), meter, 11);
    MeterLabel(meters, 2010, QRect(30, 52, 80, 22), meter, 18);
    const QColor axes[] = {QColor(255, 0, 0), QColor(0, 170, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        // Each of the three columns is 44 pixels wide, with its left edge at x = 3, 48 and 93.
        // Labels 2020–2022 hold the values. Labels 2030–2032 get the letters 'X' + i (X, Y, Z) in
        // red, green and blue.
        MeterLabel(meters, 2020 + i, QRect(3 + 45 * i, 86, 44, 16), meter, 12);
        MeterLabel(meters, 2030 + i, QRect(3 + 45 * i, 104, 44, 14), axes[i], 11)->setText(QString(QChar('X' + i)));
    }

    // The graphs; they are shown with a recording.
    graphView_ = controls.Place(5000, new CSensorGraphView(graph_, GraphArea::Small, window));
    historyGraphView_ = controls.Place(6100, new CSensorGraphView(graph_, GraphArea::Large, window));
    // Both views stay hidden until a recording is shown.
    for (CSensorGraphView* view : {graphView_, historyGraphView_})
        view->hide();
    // The flag tells GraphClicked which x-to-frame mapping to use: false for the small graph, true
    // for the large one.
    graphView_->clicked = [this](int x) { GraphClicked(false, x); };
    historyGraphView_->clicked = [this](int x) { GraphClicked(true, x); };
    // Only the buttons are created here; what they do is in the Commands table.
    for (int button : {kCmdGraphLarger, kCmdGraphStandard, kCmdGraphSmaller})
        controls.Make(button);

    // The history page's information lines, spread over their panel's height.
    QWidget* info = controls.Make(6140);
    // Integer division: a 104-pixel panel gives 17-pixel lines, and the last 2 pixels are left
    // unused.
    const int line = info->height() / 6;
    for (int i = 0; i < 6; ++i)
        MeterLabel(info, 6140 + i, QRect(10, line * i, 330, line), meter, 12, Qt::AlignLeft | Qt::AlignVCenter);
    // This pushes the graph's starting scale into the view model. The empty snapshot puts every
    // placeholder text in place before any recording opens.
    SetGraphScale(graph_.Scale());
    ApplySnapshot(PlaybackSnapshot{});
}

// Each scale entry computes its scale as its id minus kCmdGraphScale1, plus one. Larger lowers the
// scale number and stops at 1, Smaller raises it and stops at 4, and Standard sets 2. For example,
// Smaller at scale 4 keeps 4.
std::span<const PanelCommand<CGraphPanel>> CGraphPanel::Commands()
{
    using P = CGraphPanel;
    // The menu's scales 1 to 4; the buttons step one scale up or down, or back to 2.
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdGraphScale1, [](P& p, int id) { p.SetGraphScale(uint8_t(id - kCmdGraphScale1 + 1)); }},
        {kCmdGraphScale2, [](P& p, int id) { p.SetGraphScale(uint8_t(id - kCmdGraphScale1 + 1)); }},
        {kCmdGraphScale3, [](P& p, int id) { p.SetGraphScale(uint8_t(id - kCmdGraphScale1 + 1)); }},
        {kCmdGraphScale4, [](P& p, int id) { p.SetGraphScale(uint8_t(id - kCmdGraphScale1 + 1)); }},
        {kCmdGraphLarger, [](P& p, int) { p.SetGraphScale(p.graph_.Scale() > 1 ? p.graph_.Scale() - 1 : 1); }},
        {kCmdGraphStandard, [](P& p, int) { p.SetGraphScale(2); }},
        {kCmdGraphSmaller, [](P& p, int) { p.SetGraphScale(p.graph_.Scale() < 4 ? p.graph_.Scale() + 1 : 4); }},
    };
    return kTable;
}

void CGraphPanel::SetGraphScale(uint8_t scale)
{
    graph_.SetScale(scale);
    // The view model gets graph_.Scale() read back after the set, not the argument, so it holds
    // whatever the graph kept. Both views are repainted because they draw the same graph.
    host_.ViewModel().state.graphScale = graph_.Scale();
    graphView_->update();
    historyGraphView_->update();
}

void CGraphPanel::IndexMessage(const Message& message)
{
    // A message of a recording that is closed by now, or of a history recording, finds
    // the graph without arrays or without a video table.
    const MainWindowState& state = host_.ViewModel().state;
    const uint8_t kind = state.recordingKind;
    // The checks turn away messages that arrive after the recording closed, messages for a history
    // recording, and messages that come before the graph has arrays.
    if (!state.recordingLoaded || (kind != kKindContinuous && kind != kKindEvent) || !graph_.Allocated())
        return;
    // A segment message carries its first frame in wParam and its count in lParam, with a negative
    // count clamped to 0. Any other message re-reads every sample from frame 0.
    if (message.id == WM_INDEX_SEGMENT)
        FeedGraphFromTable(uint32_t(message.wParam), uint32_t(std::max<int64_t>(message.lParam, 0)));
    else
        FeedGraphFromTable(0, graph_.SampleCount());
    graphView_->update();
}

void CGraphPanel::FeedGraphFromTable(uint32_t first, uint32_t count)
{
    // The frame table is read under its own lock; entries not indexed yet stay out.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + count, graph_.SampleCount()));
    std::vector<int16_t> x, y, z;
    std::vector<TimeValue> t;
    uint32_t blockStart = first;
    auto flush = [&] {
        if (!t.empty())
            graph_.SetBlock(x, y, z, t, blockStart);
        x.clear();
        y.clear();
        z.clear();
        t.clear();
    };
    // Consecutive indexed entries are collected into one block. An unindexed entry flushes the
    // block and starts the next block after itself. For example, frames 0–4 with frame 2 unindexed
    // give a block of 0–1 at 0 and a block of 3–4 at 3.
    for (uint32_t f = first; f < end; ++f) {
        const FrameEntry e = host_.Session().video.Entry(f);
        if (!e.Indexed()) {
            flush();
            blockStart = f + 1;
            continue;
        }
        x.push_back(e.accX);
        y.push_back(e.accY);
        z.push_back(e.accZ);
        t.push_back(e.time);
    }
    // This flushes the last run, which no unindexed entry ended.
    flush();
}

void CGraphPanel::RecordingLoaded()
{
    graph_.Clear();
    const uint8_t kind = host_.ViewModel().state.recordingKind;
    const CViewerSession& session = host_.Session();
    const RecordingParams& p = session.params;
    // Prepare sizes the graph for the recording's frame count before any data is fed to it.
    graph_.Prepare(p.frameCount, p.framesPerSecond);
    if (kind == kKindHistory) {
        // The whole recording at once (the player does not run yet).
        HistorySampleArrays a = SamplesOfHistory(session.history);
        // The history arrays are cut to the number of times or the frame count, whichever is
        // smaller, so nothing is set beyond the prepared size.
        const size_t n = std::min<size_t>(a.times.size(), p.frameCount);
        const auto first = [n](auto& v) { return std::span(v.data(), n); };
        graph_.SetAll(first(a.x), first(a.y), first(a.z), first(a.times));
        graph_.SetSpeeds(first(a.speed));
        graph_.SetRuns(RunStarts(first(a.times)));
    } else {
        // What the opening has indexed already; the rest arrives with the indexing messages.
        FeedGraphFromTable(0, p.frameCount);
        graph_.SetTriggerMarks(session.triggerFrames);
        // Trigger labels are copied only up to the shorter of the two lists.
        for (size_t i = 0; i < session.triggerLabels.size() && i < graph_.triggerLabels.size(); ++i)
            graph_.triggerLabels[i] = MarkLabel(session.triggerLabels[i]);
    }
    // The steps are computed once all data known at load time is in the graph.
    graph_.ComputeSteps();
    // Resetting the serial lets the next snapshot with a nonzero serial reapply its trigger marks
    // to the cleared graph.
    graphTriggerSerial_ = 0;
    // The information lines stand above the map's placeholder, which shares their place.
    if (kind == kKindHistory)
        controls_.Get(6140)->raise();
    graphView_->SetCurrent(0);
    historyGraphView_->SetCurrent(0);
    graphView_->update();
    historyGraphView_->update();
}

void CGraphPanel::RecordingClosed()
{
    graph_.Clear();
    graphView_->update();
    historyGraphView_->update();
}

void CGraphPanel::GraphClicked(bool history, int graphX)
{
    // A click on an empty or unallocated graph, or one with no recording loaded, does nothing.
    if (!host_.ViewModel().state.recordingLoaded || !graph_.Allocated() || graph_.SampleCount() == 0)
        return;
    // The large graph maps x to a frame on its own. The small graph's mapping also takes the frame
    // now shown, which it needs to place x.
    const uint32_t frame = history ? graph_.FrameAtLargeX(graphX) : graph_.FrameAtSmallX(graphX, host_.Shown().frame);
    // The jump stops playback, fetches the frame by random access and moves the sound.
    host_.Player().Post({kPlayerJump, frame, 0});
}

void CGraphPanel::ApplySnapshot(const PlaybackSnapshot& s)
{
    const FrameInfo& info = s.info;
    const bool loaded = s.loaded;
    // A value's text is used only when a recording is loaded and the text is non-empty; otherwise
    // the placeholder is used.
    auto or_ = [&](const std::string& text, std::string_view placeholder) {
        return loaded && !text.empty() ? QString::fromStdString(text) : Text(placeholder);
    };
    SetText(controls_.Get(1030), QString::fromStdString(FormatTime(loaded ? info.time : kNullTime, TimeForm::DotWeekday)));
    QWidget* meters = controls_.Get(2000);
    SetText(meters->findChild<QLabel*>(Id(2010)), or_(info.speedText, kSpeedPlaceholder));
    SetText(meters->findChild<QLabel*>(Id(2020)), or_(info.accX, kAccelerationPlaceholder));
    SetText(meters->findChild<QLabel*>(Id(2021)), or_(info.accY, kAccelerationPlaceholder));
    SetText(meters->findChild<QLabel*>(Id(2022)), or_(info.accZ, kAccelerationPlaceholder));
    SetText(meters->findChild<QLabel*>(Id(2040)), or_(info.latitudeText, kLatitudePlaceholder));
    SetText(meters->findChild<QLabel*>(Id(2041)), or_(info.longitudeText, kLongitudePlaceholder));

    // The history page's lines.
    const bool history = loaded && s.kind == kKindHistory;
    // For a history recording, the start time is the first sample time in the graph. An empty
    // graph gives kNullTime.
    const TimeValue start = history && graph_.SampleCount() ? graph_.Times().front() : kNullTime;
    const QString values[] = {
        QString::fromStdString(FormatTime(start, TimeForm::Dot)),
        QString::fromStdString(FormatTime(history ? s.deviceTime : kNullTime, TimeForm::Dot)),
        QString::fromStdString(FormatTime(history ? s.gpsTime : kNullTime, TimeForm::Dot)),
        history ? or_(info.latitudeText, kLatitudePlaceholder) : Text(kLatitudePlaceholder),
        history ? or_(info.longitudeText, kLongitudePlaceholder) : Text(kLongitudePlaceholder),
        (history ? or_(info.speedText, kSpeedPlaceholder) : Text(kSpeedPlaceholder)) + QStringLiteral(" km/h"),
    };
    QWidget* panel = controls_.Get(6140);
    for (int i = 0; i < 6; ++i)
        SetText(panel->findChild<QLabel*>(Id(6140 + i)), QString::fromUtf8(kHistoryInfoCaptions[i]) + values[i]);

    // Trigger marks found by the indexing since the last snapshot.
    if (loaded && s.kind != kKindHistory && s.triggerSerial != graphTriggerSerial_ && graph_.Allocated()) {
        graphTriggerSerial_ = s.triggerSerial;
        graph_.SetTriggerMarks(s.triggerFrames);
        for (size_t i = 0; i < s.triggerLabels.size() && i < graph_.triggerLabels.size(); ++i)
            graph_.triggerLabels[i] = MarkLabel(s.triggerLabels[i]);
    }
    // Without a recording, both views are put back to frame 0.
    graphView_->SetCurrent(loaded ? s.frame : 0);
    historyGraphView_->SetCurrent(loaded ? s.frame : 0);
    graphView_->update();
    historyGraphView_->update();
}

} // namespace corvid
