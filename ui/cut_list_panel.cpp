/*
 * Keeps a list of cuts, shows one row for each, and turns button presses, typed times and imported
 * files into changes of it. A row's number is also the cut's index in cuts_ and in places_, so an
 * edit of the cuts clears the places and refills the rows. Cuts added, typed or moved go through
 * Insert, which asks Refusal first; Import checks its whole file and then replaces the list. What
 * can fail returns the reason as text, and nullopt when it went well. Times on the clock need
 * SetSource first, since FrameOf has no clock without it.
 */
#include "ui/cut_list_panel.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <variant>

#include "res/string_table.h"
#include "split/naming.h"
#include "ui/locale_numbers.h"

namespace ui {

namespace {

// fromUtf8 reads up to the terminating zero, so the resource's text has to end in one.
QString Text(res::StringId id) {
    return QString::fromUtf8(res::Text(id).data());
}

// The empty text is ruled out first, because all_of holds for an empty range. The unsigned char
// keeps isdigit defined for bytes above 127.
bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// Removing needs nothing but the list, so it is done here. The other buttons only emit a signal,
// and whoever owns the panel acts on it.
CutListPanel::CutListPanel(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    list = new QListWidget(this);
    list->setObjectName("cutList");
    list->setAccessibleName(QStringLiteral("Cuts"));
    // Four cuts in view; more scroll.
    list->setFixedHeight(4 * fontMetrics().lineSpacing() + 2 * list->frameWidth() + 4);
    add = new QPushButton(Text(res::IDS_CUT_LIST_ADD), this);
    add->setObjectName("addCut");
    add->setToolTip(Text(res::IDS_CUT_LIST_ADD_TIP));
    remove = new QPushButton(Text(res::IDS_CUT_LIST_REMOVE), this);
    remove->setObjectName("removeCut");
    earlier = new QPushButton(Text(res::IDS_CUT_LIST_EARLIER), this);
    earlier->setObjectName("earlierKey");
    earlier->setToolTip(Text(res::IDS_PREVIOUS_KEY_TIP));
    later = new QPushButton(Text(res::IDS_CUT_LIST_LATER), this);
    later->setObjectName("laterKey");
    later->setToolTip(Text(res::IDS_NEXT_KEY_TIP));
    importList = new QPushButton(Text(res::IDS_CUT_LIST_IMPORT), this);
    importList->setObjectName("importCuts");
    importList->setToolTip(Text(res::IDS_CUT_LIST_IMPORT_TIP));
    exportList = new QPushButton(Text(res::IDS_CUT_LIST_EXPORT), this);
    exportList->setObjectName("exportCuts");
    exportList->setToolTip(Text(res::IDS_CUT_LIST_EXPORT_TIP));
    fileLine = new QLabel(this);
    fileLine->setObjectName("cutFileLine");
    auto* typedLabel = new QLabel(Text(res::IDS_CUT_LIST_TYPED), this);
    typed = new QLineEdit(this);
    typed->setObjectName("typedCut");
    typed->setToolTip(Text(res::IDS_CUT_AT_TIP));
    typedLabel->setBuddy(typed);
    grid->addWidget(list, 0, 0, 4, 1);
    grid->addWidget(add, 0, 1);
    grid->addWidget(remove, 0, 2);
    grid->addWidget(earlier, 1, 1);
    grid->addWidget(later, 1, 2);
    grid->addWidget(typedLabel, 2, 1);
    grid->addWidget(typed, 2, 2);
    grid->addWidget(importList, 3, 1);
    grid->addWidget(exportList, 3, 2);
    grid->addWidget(fileLine, 4, 0, 1, 3);
    // Width the panel gains goes to the list; the buttons' columns have no stretch.
    grid->setColumnStretch(0, 1);

    connect(add, &QPushButton::clicked, this, [this] { emit addAsked(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveChosen(); });
    connect(earlier, &QPushButton::clicked, this, [this] { emit stepAsked(false); });
    connect(later, &QPushButton::clicked, this, [this] { emit stepAsked(true); });
    connect(importList, &QPushButton::clicked, this, [this] { emit importAsked(); });
    connect(exportList, &QPushButton::clicked, this, [this] { emit exportAsked(); });
    // The row is -1 when none is chosen, and the buttons have to follow that too, so they are
    // updated before the row is checked.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        UpdateButtons();
        if (row >= 0 && static_cast<std::size_t>(row) < cuts_.size()) {
            emit chosen(cuts_[static_cast<std::size_t>(row)].frame);
        }
    });
    // Enter in the box adds the cut typed; no button of the window is pressed by it.
    typed->installEventFilter(this);
    // With no cut yet, this disables every button that needs one.
    UpdateButtons();
}

// Returning true swallows the key, so Enter goes no further even when the box is empty or the cut
// is refused. Other keys return false and reach the box as usual.
bool CutListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != typed || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    const std::string text = typed->text().trimmed().toStdString();
    if (text.empty()) return true;
    if (const auto refused = AddTyped(text)) {
        Refuse(*refused);
        // The refused text stays, selected, so that typing replaces it and a small slip can still
        // be corrected.
        typed->selectAll();
        return true;
    }
    typed->clear();
    return true;
}

// The callback is optional; when it is not set, the reason is dropped.
void CutListPanel::Refuse(const std::string& why) {
    if (refusal) refusal(why);
}

void CutListPanel::SetSource(const SourceFacts* facts, std::int32_t videoLength,
                             std::function<std::int32_t(std::int32_t)> keyFrameAtOrBefore) {
    // Only the pointer is kept, so the facts must stay alive until the next SetSource. Null means
    // no source.
    facts_ = facts;
    videoLength_ = videoLength;
    keyFrame_ = std::move(keyFrameAtOrBefore);
    // The times asked for stay as they are and only their frames are worked out anew: a cut at 2 s
    // is frame 50 at 25 frames a second and frame 60 at 30.
    for (Cut& cut : cuts_) cut.frame = FrameOf(cut.time);
    Refill(list->currentRow() >= 0 ? std::optional<std::size_t>(list->currentRow()) : std::nullopt);
}

std::vector<split::TimeSpec> CutListPanel::Times() const {
    std::vector<split::TimeSpec> times;
    for (const Cut& cut : cuts_) times.push_back(cut.time);
    return times;
}

// One title more than there are cuts, since cuts separate parts: two cuts give three titles, the
// first being that of the part before any cut.
std::vector<std::string> CutListPanel::Titles() const {
    std::vector<std::string> titles{firstTitle_};
    for (const Cut& cut : cuts_) titles.push_back(cut.title);
    return titles;
}

bool CutListPanel::Named() const {
    return !firstTitle_.empty() || std::any_of(cuts_.begin(), cuts_.end(),
                                               [](const Cut& cut) { return !cut.title.empty(); });
}

// Equal places return early, which spares a refill. The chosen row is kept and no signal is sent,
// so a listener that answers changed() by setting places does not start a loop.
void CutListPanel::SetPlaces(std::vector<std::optional<split::CutPlace>> places) {
    if (places == places_) return;
    places_ = std::move(places);
    Refill(list->currentRow() >= 0 ? std::optional<std::size_t>(list->currentRow()) : std::nullopt);
}

std::optional<std::int32_t> CutListPanel::ChosenFrame() const {
    const int row = list->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= cuts_.size()) return std::nullopt;
    return cuts_[static_cast<std::size_t>(row)].frame;
}

// A frame is taken as it stands and a time is converted by the clock, both capped to fit 32 bits.
// Without a usable clock a time gives -1, which Refusal turns down as outside the video.
std::int32_t CutListPanel::FrameOf(const split::TimeSpec& time) const {
    if (time.isFrame)
        return static_cast<std::int32_t>(std::min<std::int64_t>(time.value, INT32_MAX));
    if (facts_ == nullptr || !facts_->clock.valid()) return -1;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(split::FrameAt(time, facts_->clock), INT32_MAX));
}

std::optional<std::string> CutListPanel::AddFrame(std::int32_t frame, std::string title) {
    split::TimeSpec time;
    // The value of a time is in nanoseconds, hence the factor: a picture starting at 40 ms gets
    // 40000000. Without a clock the cut is kept as a frame number, with a text such as "f250".
    if (facts_ != nullptr && facts_->clock.valid()) {
        // The instant its picture starts, which reads back as that frame; for the other
        // sources of a queue, the same instant.
        time.value = FrameMs(*facts_, frame) * 1000000;
        time.text = FrameTime(*facts_, frame);
    } else {
        time.isFrame = true;
        time.value = frame;
        time.text = "f" + std::to_string(frame);
    }
    return Insert(std::move(time), frame, std::move(title));
}

std::optional<std::string> CutListPanel::AddTyped(const std::string& text) {
    if (facts_ == nullptr) return res::Filled(res::IDS_CUT_AT_MALFORMED, {text});
    std::optional<split::TimeSpec> time;
    // Eighteen digits always fit a 64-bit integer, so stoll cannot overflow. A longer number is
    // cut to its first eighteen, and FrameOf's cap then leads to a refusal.
    if (AllDigits(text)) {
        // Digits alone are a frame, as in "Cut at".
        time = split::TimeSpec{true, std::stoll(text.substr(0, 18)), "f" + text};
    } else {
        std::string why;
        time = split::ParseTime(TypedNumber(text), &why);
    }
    if (!time) return res::Filled(res::IDS_CUT_AT_MALFORMED, {text});
    if (!time->isFrame && !facts_->clock.valid())
        return std::string(res::Text(res::IDS_NO_FRAME_RATE));
    return Insert(*time, FrameOf(*time));
}

// Takes the chosen cut out before adding it at its new frame, so that it cannot collide with
// itself and lands in order even when it passes a neighbour. With no cut chosen nothing happens,
// and that is no refusal.
std::optional<std::string> CutListPanel::MoveChosen(std::int32_t frame) {
    const int row = list->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= cuts_.size()) return std::nullopt;
    const Cut old = cuts_[static_cast<std::size_t>(row)];
    cuts_.erase(cuts_.begin() + row);
    // The cut moved keeps the name of the part it begins.
    if (auto refused = AddFrame(frame, old.title)) {
        // The rows were not refilled yet, so putting the cut back at its old index makes them
        // match again.
        cuts_.insert(cuts_.begin() + row, old);
        return refused;
    }
    return std::nullopt;
}

void CutListPanel::RemoveChosen() {
    const int row = list->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= cuts_.size()) return;
    cuts_.erase(cuts_.begin() + row);
    // Places go by index, so after the removal they would describe the wrong cuts.
    places_.clear();
    // The cut that moves up into the gap is chosen, or the new last one: of three cuts, removing
    // row 0 chooses row 0, and removing row 2 chooses row 1.
    Refill(cuts_.empty()
               ? std::nullopt
               : std::optional<std::size_t>(std::min<std::size_t>(row, cuts_.size() - 1)));
    emit changed();
}

// Takes the list to check against as a parameter, so Import can test a list still being built. It
// has to be in ascending order of frames for the search below.
std::optional<std::string> CutListPanel::Refusal(const std::vector<Cut>& cuts,
                                                 const split::TimeSpec& time,
                                                 std::int32_t frame) const {
    // A cut must lie inside the video and on a frame of its own.
    if (frame < 0 || frame >= videoLength_) {
        const std::string end = facts_ != nullptr ? FrameTime(*facts_, videoLength_) : "";
        return res::Filled(res::IDS_TIMES_BEYOND_END,
                           {time.text, end, std::to_string(videoLength_)});
    }
    // This finds the first cut not before the frame, so it is the only one that needs comparing.
    const auto at = std::lower_bound(cuts.begin(), cuts.end(), frame,
                                     [](const Cut& cut, std::int32_t f) { return cut.frame < f; });
    if (at != cuts.end() && at->frame == frame) {
        return res::Filled(res::IDS_CUT_LIST_TWICE, {time.text, std::to_string(frame)});
    }
    return std::nullopt;
}

std::optional<std::string> CutListPanel::Insert(split::TimeSpec time, std::int32_t frame,
                                                std::string title) {
    if (auto refused = Refusal(cuts_, time, frame)) return refused;
    // The new cut goes before the first later one: 200 among 100 and 300 gets index 1.
    const auto at = std::lower_bound(cuts_.begin(), cuts_.end(), frame,
                                     [](const Cut& cut, std::int32_t f) { return cut.frame < f; });
    const std::size_t index = static_cast<std::size_t>(at - cuts_.begin());
    cuts_.insert(at, Cut{std::move(time), frame, std::move(title)});
    places_.clear();
    Refill(index);
    emit changed();
    // Refill chooses the new row with the list's signals blocked, so chosen() is emitted by hand.
    // The frame is asked for again because listeners of changed() have run in between.
    if (ChosenFrame()) emit chosen(*ChosenFrame());
    return std::nullopt;
}

void CutListPanel::Refill(std::optional<std::size_t> choose) {
    // Clearing and choosing would emit currentRowChanged, and with it chosen(), while the rows are
    // half built. The buttons are therefore updated by hand at the end.
    const QSignalBlocker quiet(list);
    list->clear();
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        const Cut& cut = cuts_[i];
        // Where the plan shown lands the cut; before it is made, the key frame at or before.
        split::CutPlace place{cut.frame, 0, std::nullopt};
        if (i < places_.size() && places_[i]) {
            place = *places_[i];
        } else {
            // A frame still unknown, or no key frame function, counts as landing on 0. With a key
            // frame at 125, a cut at 130 shows 125.
            place.landed = keyFrame_ && cut.frame >= 0 ? std::max(0, keyFrame_(cut.frame)) : 0;
            if (!cut.time.isFrame) place.askedNs = cut.time.value;
        }
        const std::string when =
            facts_ != nullptr && cut.frame >= 0 ? FrameTime(*facts_, cut.frame) : cut.time.text;
        // An offset in seconds needs a clock; without one the row shows a question mark.
        const std::string offset =
            facts_ != nullptr && facts_->clock.valid()
                ? split::FormatOffsetSeconds(split::CutOffsetSeconds(place, facts_->clock))
                : std::string("?");
        std::string item =
            res::Filled(res::IDS_CUT_LIST_ITEM,
                        {when, std::to_string(cut.frame), std::to_string(place.landed), offset});
        if (!cut.title.empty()) item = res::Filled(res::IDS_CUT_LIST_ITEM_NAMED, {item, cut.title});
        list->addItem(QString::fromStdString(item));
    }
    if (choose && *choose < cuts_.size()) list->setCurrentRow(static_cast<int>(*choose));
    UpdateButtons();
}

// Builds the new list aside and replaces the old one only when each cut has passed, so a refused
// file leaves the panel as it was.
std::optional<std::string> CutListPanel::Import(const std::string& path) {
    if (facts_ == nullptr) return std::string(res::Text(res::IDS_OPEN_A_FILE_FIRST));
    auto read = split::ReadCutListFile(path);
    if (const auto* refused = std::get_if<split::CutListRefused>(&read)) {
        return refused->line == 0 ? refused->why
                                  : res::Filled(res::IDS_CUT_LIST_FILE_LINE,
                                                {std::to_string(refused->line), refused->why});
    }
    const split::CutList& given = std::get<split::CutList>(read);
    if (given.cuts.empty()) return std::string(res::Text(res::IDS_CUT_LIST_FILE_NO_CUT));
    // Each cut as it stands in the file (its text names its line), in the order given: a
    // list that does not increase is refused, as --at @FILE refuses it.
    std::vector<Cut> cuts;
    for (std::size_t i = 0; i < given.cuts.size(); ++i) {
        const split::TimeSpec& time = given.cuts[i];
        if (!time.isFrame && !facts_->clock.valid())
            return std::string(res::Text(res::IDS_NO_FRAME_RATE));
        const std::int32_t frame = FrameOf(time);
        // Only a frame inside the video is compared with the one before; any other falls through
        // to Refusal, which says it lies beyond the end. Frames 300 then 200 are refused as not
        // increasing, 200 twice as the same frame.
        if (!cuts.empty() && frame >= 0 && frame < videoLength_) {
            const Cut& before = cuts.back();
            if (frame == before.frame) {
                return res::Filled(res::IDS_TIMES_SAME_FRAME,
                                   {before.time.text, time.text, std::to_string(frame)});
            }
            if (frame < before.frame)
                return res::Filled(res::IDS_TIMES_NOT_INCREASING, {time.text, before.time.text});
        }
        if (auto refused = Refusal(cuts, time, frame)) return refused;
        // Title 0 belongs to the part before the first cut, so the cut at index i begins part i +
        // 1.
        cuts.push_back(Cut{time, frame, split::PartTitle(given.names, static_cast<int>(i) + 1)});
    }
    cuts_ = std::move(cuts);
    firstTitle_ = split::PartTitle(given.names, 0);
    places_.clear();
    Refill(0);
    emit changed();
    if (ChosenFrame()) emit chosen(*ChosenFrame());
    return std::nullopt;
}

// Writes no file itself: it returns the text and the form chosen by the path's ending.
std::pair<std::string, split::CutListForm> CutListPanel::ExportText(const std::string& path) const {
    // Compares from the last character backwards, ignoring case, so "A.CSV" counts as ".csv". The
    // length check keeps a short path from being read past its beginning.
    const auto endsWith = [&path](std::string_view end) {
        if (path.size() < end.size()) return false;
        return std::equal(end.rbegin(), end.rend(), path.rbegin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    const split::CutListForm form = endsWith(".csv")            ? split::CutListForm::Csv
                                    : endsWith(".chapters.txt") ? split::CutListForm::Chapters
                                                                : split::CutListForm::Plain;
    const split::CutList cuts{Times(), Titles()};
    return {
        split::WriteCutList(cuts, form, facts_ != nullptr ? facts_->clock : split::FrameClock{}),
        form};
}

// Adding and importing stay enabled, as they need no cut in the list.
void CutListPanel::UpdateButtons() {
    const bool one = ChosenFrame().has_value();
    remove->setEnabled(one);
    earlier->setEnabled(one);
    later->setEnabled(one);
    exportList->setEnabled(!cuts_.empty());
}

}  // namespace ui
