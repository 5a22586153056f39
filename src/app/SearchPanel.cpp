/*
 * Builds the history page's search controls and result list, runs the history search over the
 * sensor graph's samples, and jumps playback to a chosen hit. Search reads the edits back into
 * their spins, stops the player, runs the job under a progress window and fills the list with one
 * row per hit frame. The hit frames and their times stay in two parallel vectors indexed by each
 * row's No. minus one. This lets selection and sorting find a hit whatever order the rows are
 * shown in.
 */
#include "app/SearchPanel.h"

#include "app/CommandIds.h"
#include "app/MainLayout.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/WindowControls.h"
#include "jobs/ComProgDLG.h"
#include "jobs/HistorySearch.h"
#include "jobs/SearchThresholds.h"
#include "playback/Player.h"
#include "playback/SensorGraph.h"
#include "record/TimeText.h"
#include "ui/NumEdit.h"
#include "ui/UserNotice.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>

namespace corvid {

namespace {

// The edits, their spins and the labels' colours: the curves' red, green and blue, the
// blue lightened so that it reads on the dark panel.
struct ThresholdControl {
    int edit, spin, label;
    const char* colour;
};
// Each entry ties a threshold edit to its spin and to the label coloured like its curve; Search
// reads them in this order as positions 0 to 2.
constexpr ThresholdControl kThresholds[] = {
    {6510, 6410, 6201, "rgb(255,0,0)"}, {6511, 6411, 6202, "rgb(0,170,0)"}, {6512, 6412, 6203, "rgb(100,150,255)"}};

// Ticks in 6300 and 6310 decide whether a search runs at all.
constexpr int kCheckBoxes[] = {6300, 6310, 6311, 6312, 6313};

QString Id(int id)
{
    return QString::number(id);
}

// A number edit with its spin beside it: the spin writes its value into the edit.
QWidget* MakeSpinEdit(QWidget* place, int editId, int spinId, int maximum, bool hundredths, QWidget*& edit,
                      QSpinBox*& spin)
{
    // The place keeps the control's number for showing and hiding; the edit inside it
    // carries the number as its name.
    place->setObjectName(Id(editId) + QStringLiteral("-place"));
    // Hundredths edits start as "0.00" and whole-number edits as "0".
    auto* line = hundredths ? new CNumEdit(place) : new QLineEdit(place);
    line->setObjectName(Id(editId));
    line->setText(hundredths ? QStringLiteral("0.00") : QStringLiteral("0"));
    spin = new QSpinBox(place);
    spin->setObjectName(Id(spinId));
    spin->setRange(0, maximum);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    const int spinWidth = 18;
    // The edit fills the place except for an 18-pixel spin column on its right.
    line->setGeometry(0, 0, place->width() - spinWidth, place->height());
    spin->setGeometry(place->width() - spinWidth, 0, spinWidth, place->height());
    // The link is one way: the spin rewrites the edit, and typing in the edit only reaches the
    // spin when Search reads it back.
    QObject::connect(spin, &QSpinBox::valueChanged, line, [line, hundredths](int p) {
        line->setText(hundredths ? QString::fromStdString(ThresholdText(p)) : QString::number(p));
    });
    edit = line;
    return line;
}

} // namespace

CSearchPanel::CSearchPanel(IMainWindowHost& host, CWindowControls& controls, const CSensorGraph& graph)
    : host_(host), controls_(controls), graph_(graph)
{
    QWidget* window = controls.Window();
    // The check boxes, shown on the history page.
    for (int id : kCheckBoxes) {
        const ControlPlace* where = FindControl(id);
        // A control place without text gives an unlabelled box.
        auto* box = controls.Place(id, new QCheckBox(where->text ? QString::fromUtf8(where->text) : QString(), window));
        box->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(200,200,200); }"));
        box->hide();
    }
    for (int label : {6200, 6201, 6202, 6203})
        controls.Make(label);
    // The speed edit and the three thresholds, each with its spin.
    QWidget* edit = nullptr;
    QSpinBox* spin = nullptr;
    MakeSpinEdit(controls.Make(6500), 6500, 6400, kSpeedSpinMax, false, edit, spin);
    // The spin is created inside MakeSpinEdit, so it is registered under its own id here for later
    // lookups.
    controls.Add(6400, spin);
    for (const ThresholdControl& t : kThresholds) {
        MakeSpinEdit(controls.Make(t.edit), t.edit, t.spin, kThresholdSpinMax, true, edit, spin);
        controls.Add(t.spin, spin);
        static_cast<QLabel*>(controls.Get(t.label))
            ->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(t.colour)));
    }
    static_cast<QLabel*>(controls.Get(6200))->setStyleSheet(QStringLiteral("color: rgb(200,200,200);"));
    controls.Make(kCmdSearch);

    // The result list: "No." and the hit's date and time.
    QWidget* place = controls.Make(6010);
    // The tree sits inside control 6010's place and takes its whole area.
    searchList_ = new QTreeWidget(place);
    searchList_->setObjectName(QStringLiteral("6010-list"));
    searchList_->setRootIsDecorated(false);
    searchList_->setColumnCount(2);
    searchList_->setHeaderLabels({QStringLiteral("No."), QStringLiteral("日付　時刻")});
    searchList_->setColumnWidth(0, 40);
    searchList_->setColumnWidth(1, 160);
    searchList_->setSelectionMode(QAbstractItemView::SingleSelection);
    searchList_->header()->setSectionsClickable(true);
    searchList_->setGeometry(place->rect());
    QObject::connect(searchList_->header(), &QHeaderView::sectionClicked, searchList_,
                     [this](int column) { SortSearch(column); });
    QObject::connect(searchList_, &QTreeWidget::itemSelectionChanged, searchList_, [this] { OnSearchSelection(); });
}

std::span<const PanelCommand<CSearchPanel>> CSearchPanel::Commands()
{
    using P = CSearchPanel;
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdSearch, [](P& p, int) { p.Search(); }},
    };
    return kTable;
}

void CSearchPanel::Clear()
{
    searchHits_.clear();
    searchTimes_.clear();
    if (searchList_) {
        // Signals are blocked so that emptying the list does not reach OnSearchSelection.
        searchList_->blockSignals(true);
        searchList_->clear();
        searchList_->blockSignals(false);
    }
}

void CSearchPanel::Search()
{
    const MainWindowState& state = host_.ViewModel().state;
    if (!state.recordingLoaded || state.recordingKind != kKindHistory)
        return;
    // 1. The controls into the state: each threshold edit read back into its spin.
    auto checked = [this](int id) { return static_cast<QCheckBox*>(controls_.Get(id))->isChecked(); };
    int positions[3];
    for (int k = 0; k < 3; ++k) {
        // The control under the edit's id is the place; the edit itself is the child that carries
        // that name.
        auto* edit = controls_.Get(kThresholds[k].edit)->findChild<QLineEdit*>(Id(kThresholds[k].edit));
        auto* spin = static_cast<QSpinBox*>(controls_.Get(kThresholds[k].spin));
        const ThresholdReading r = ReadThreshold(edit->text().toStdString());
        // Blocked so that setting the spin does not write its text back over the edit; the edit is
        // rewritten only when the reading asks for it.
        spin->blockSignals(true);
        spin->setValue(r.position);
        spin->blockSignals(false);
        if (r.rewrite)
            edit->setText(QString::fromStdString(ThresholdText(r.position)));
        positions[k] = r.position;
    }
    auto* speedEdit = controls_.Get(6500)->findChild<QLineEdit*>(Id(6500));
    auto* speedSpin = static_cast<QSpinBox*>(controls_.Get(6400));
    // This setValue is not blocked, so a changed speed value writes the edit back in the spin's
    // plain form.
    speedSpin->setValue(ReadSpeed(speedEdit->text().toStdString()));
    // 2. Playback stops and the list is emptied.
    host_.Player().Post({kCmdStop, 0, 0});
    Clear();
    // 3. Nothing ticked: nothing to search.
    if (!checked(6300) && !checked(6310))
        return;
    // 4. The job under the progress window.
    // The graph's samples: the player is stopped and nothing changes them meanwhile.
    const std::vector<TimeValue>& times = graph_.Times();
    CHistorySearchJob job(HistorySamples{graph_.X(), graph_.Y(), graph_.Z(), graph_.Speeds()}, SearchCriteria(checked(6300), checked(6310), checked(6311), checked(6312),
                                                         checked(6313), speedSpin->value(), positions[0],
                                                         positions[1], positions[2]));
    int result = 0;
    {
        CComProgDLG progress(controls_.Window());
        progress.Setup(job, kJobHistorySearch);
        result = host_.RunUnderProgress(progress);
    }
    // 5. Cancelled or the card gone: the list stays empty.
    if (result == 2 || result == 4 || job.result == kCancelled || job.result == kCardRemoved)
        return;
    // A capped search shows a notice and still lists the hits it found.
    if (job.result == kSearchCapped)
        host_.Notice().Show(QString::fromUtf8(kHistorySearchCaption), QString::fromUtf8(kHistorySearchCapText));
    searchHits_ = job.hits;
    searchList_->blockSignals(true);
    for (size_t k = 0; k < searchHits_.size(); ++k) {
        const uint32_t f = searchHits_[k];
        // A hit frame beyond the graph's times is listed with kNullTime.
        const TimeValue t = f < times.size() ? times[f] : kNullTime;
        searchTimes_.push_back(t);
        auto* item = new QTreeWidgetItem(searchList_);
        // No. is the hit's 1-based position in searchHits_, fixed when the list is filled; sorting
        // moves rows but never renumbers them.
        item->setText(0, QString::number(k + 1));
        item->setText(1, QString::fromStdString(FormatTime(t, TimeForm::Slash)));
    }
    searchList_->blockSignals(false);
    searchSortColumn_ = -1;
}

void CSearchPanel::OnSearchSelection()
{
    const QList<QTreeWidgetItem*> selected = searchList_->selectedItems();
    if (selected.isEmpty() || !host_.ViewModel().state.recordingLoaded)
        return;
    bool ok = false;
    const long n = selected.front()->text(0).toLong(&ok);
    // A No. that is not a number, or lies outside 1 to the hit count, is ignored.
    if (!ok || n < 1 || size_t(n) > searchHits_.size())
        return;
    const uint32_t frame = searchHits_[size_t(n - 1)];
    host_.Player().Post({kCmdStop, 0, 0});
    // The stop is posted before the jump, so the player's queue gets them in that order.
    host_.Player().Post({kPlayerJump, frame, 0});
}

void CSearchPanel::SortSearch(int column)
{
    if (column < 0 || column > 1 || searchHits_.empty())
        return;
    // Each click on a column reverses that column's direction.
    const bool ascending = searchSortAscending_[column] = !searchSortAscending_[column];
    std::vector<QTreeWidgetItem*> items;
    searchList_->blockSignals(true);
    // Rows are taken out and re-added rather than sorted in place, with signals blocked so that
    // the moves raise no selection change.
    while (searchList_->topLevelItemCount() > 0)
        items.push_back(searchList_->takeTopLevelItem(0));
    auto key = [this, column](QTreeWidgetItem* item) -> int64_t {
        const long n = item->text(0).toLong();
        if (column == 0)
            return n;
        // Column 1 sorts by the stored time, not the shown text; a No. of 0 wraps to the largest
        // size_t and falls to key 0.
        return size_t(n - 1) < searchTimes_.size() ? int64_t(searchTimes_[size_t(n - 1)]) : 0;
    };
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // Descending swaps the operands, which keeps the order strict so that stable_sort leaves
        // equal keys in their current order.
        return ascending ? key(a) < key(b) : key(b) < key(a);
    });
    for (QTreeWidgetItem* item : items)
        searchList_->addTopLevelItem(item);
    searchList_->blockSignals(false);
    searchSortColumn_ = column;
}

} // namespace corvid
