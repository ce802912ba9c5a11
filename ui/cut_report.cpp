/*
 * Turns split plans and refused cut rules into the words the window shows. CutLine sums up a
 * two-part plan in one line with a tool tip, and PartRows makes a table row of each part; both use
 * the same helpers for sizes and details, so their figures agree. RuleRefusal stands apart: it
 * takes the outcome of a cut rule and says why it can't be used. Nothing is kept between calls,
 * but CutLine and PartRows ask the engine for its stream durations note, which therefore reflects
 * the engine at the time of the call, not the plan.
 */
#include "ui/cut_report.h"

#include <cstdio>

#include "res/string_table.h"
#include "split/cut_targets.h"
#include "split/estimates.h"
#include "split/naming.h"
#include "split/times.h"
#include "ui/locale_numbers.h"

namespace ui {

namespace {

std::string Time(const SourceFacts& facts, std::int64_t frame) {
    return FrameTime(facts, frame);
}

// The size of a part as the line and the table show it.
std::string PartSize(const PlannedPart& part) {
    // The skip is tested before the plan, so a skipped part is never reported as one of unknown
    // size.
    if (part.skipped()) return std::string(res::Text(res::IDS_PART_EMPTY));
    if (!part.plan) return std::string(res::Text(res::IDS_SIZE_UNKNOWN));
    return ExactSize(part.plan->bytes);
}

// Declared ahead because PartDetail appends it and it is defined below.
std::string Offsets(const engine::PartPlan& plan);

// Why a part is not written, or may not be, in a few words; empty for a part that is.
std::string SkipWords(const PlannedPart& part) {
    if (part.skipped()) {
        switch (part.skip) {
            case split::SkipReason::Empty:
                return std::string(res::Text(res::IDS_SKIP_EMPTY));
            case split::SkipReason::SameAsPrevious:
                return std::string(res::Text(res::IDS_SKIP_SAME));
            case split::SkipReason::TooSmall:
                return std::string(res::Text(res::IDS_SKIP_TOO_SMALL));
        }
    }
    if (!part.plan) return std::string(res::Text(res::IDS_SKIP_UNKNOWN));
    return {};
}

// One line of a tool tip about a part (two with its streams' offsets): its name, frames, audio and bytes, or why it is not
// written.
std::string PartDetail(const PlannedPart& part, const SourceFacts& facts) {
    const std::string name = split::FileNamePart(part.path);
    if (part.skipped()) {
        switch (part.skip) {
            case split::SkipReason::SameAsPrevious:
                return res::Filled(res::IDS_PART_SAME_DETAIL, {name});
            case split::SkipReason::Empty:
            case split::SkipReason::TooSmall:
                return res::Filled(res::IDS_PART_EMPTY_DETAIL, {name});
        }
    }
    if (!part.plan) return res::Filled(res::IDS_PART_UNKNOWN_DETAIL, {name});
    const engine::PartPlan& plan = *part.plan;
    // The last frame is inclusive but the end time is that of the frame after it: a part from
    // frame 50 with 100 frames reads 50 to 149, with the times of frames 50 and 150.
    return res::Filled(res::IDS_PART_DETAIL,
                       {name, std::to_string(plan.firstFrame),
                        std::to_string(plan.firstFrame + plan.frames - 1),
                        Time(facts, plan.firstFrame), Time(facts, plan.firstFrame + plan.frames),
                        std::to_string(plan.audioSamples), ByteCount(plan.bytes)}) +
           Offsets(plan);
}

// When each stream beside the video begins against the part's first frame, on a line of its
// own: "stream 1 +0.0 ms, stream 2 none"; nothing for a part of the video alone.
std::string Offsets(const engine::PartPlan& plan) {
    std::string streams;
    for (std::size_t i = 0; i < plan.offsets.size(); ++i) {
        // The video is passed over without renumbering the rest, so the numbers shown are the
        // engine's stream indexes: with the video at 0, the first one listed is "stream 1".
        if (static_cast<std::int32_t>(i) == plan.videoStream) continue;
        const std::string offset =
            plan.offsets[i].ms ? split::FormatOffsetMs(*plan.offsets[i].ms) + " ms" : "none";
        streams += (streams.empty() ? "stream " : ", stream ") + std::to_string(i) + " " + offset;
    }
    return streams.empty() ? std::string() : "\n" + res::Filled(res::IDS_PART_OFFSETS, {streams});
}

}  // namespace

std::string ExactSize(std::uint64_t bytes) {
    // Adding half a divisor before dividing rounds to the nearest thousandth, halves upwards.
    // Integer arithmetic keeps the figure exact up to that rounding; the product fits 64 bits up
    // to about 1.8e16 bytes.
    const std::uint64_t thousandths = (bytes * 1000 + split::kMB / 2) / split::kMB;
    char number[32];
    // The remainder is padded to three digits, or 1005 thousandths would read 1.5 instead of
    // 1.005. The longest possible number, 20 digits with a point and three more, fits the buffer.
    std::snprintf(number, sizeof number, "%llu.%03llu",
                  static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
    return res::Filled(res::IDS_EXACT_MB, {LocalNumber(number)});
}

std::string ByteCount(std::uint64_t bytes) {
    return res::Filled(res::IDS_BYTES, {GroupedNumber(bytes)});
}

ShownText CutLine(const CutParts& plan, const SourceFacts& facts, std::int32_t target,
                  split::Snap snap) {
    ShownText shown;
    // A plan without exactly two parts, such as the empty one made when no streams are loaded,
    // gives an empty line and tool tip.
    if (plan.parts.size() != 2) return shown;
    const std::string when = Time(facts, plan.cut);
    const std::string first = PartSize(plan.parts[0]);
    const std::string second = PartSize(plan.parts[1]);
    // The place of the cut is held by the part that begins at it, hence the second.
    const std::optional<split::CutPlace>& place = plan.parts[1].cut;
    // The distance from the time asked is shown only for a snap other than Before, and needs both
    // a recorded place and a valid clock to be counted in seconds; lacking either, the plain
    // wording is used.
    if (snap != split::Snap::Before && place && facts.clock.valid()) {
        const std::string offset =
            split::FormatOffsetSeconds(split::CutOffsetSeconds(*place, facts.clock));
        shown.text = plan.cut >= plan.videoLength
                         ? res::Filled(res::IDS_CUT_AT_END_OFFSET, {when, offset, first, second})
                         : res::Filled(res::IDS_CUT_AT_KEY_FRAME_OFFSET,
                                       {std::to_string(plan.cut), when, offset, first, second});
    } else {
        // A cut at or past the video's length lands on no frame, so the wording for the end leaves
        // out the frame number.
        shown.text = plan.cut >= plan.videoLength
                         ? res::Filled(res::IDS_CUT_AT_END, {when, first, second})
                         : res::Filled(res::IDS_CUT_AT_KEY_FRAME,
                                       {std::to_string(plan.cut), when, first, second});
    }
    const res::StringId asked = snap == split::Snap::Nearest ? res::IDS_CUT_TARGET_NEAREST
                                : snap == split::Snap::After ? res::IDS_CUT_TARGET_AFTER
                                                             : res::IDS_CUT_TARGET;
    // The tool tip gives the frame aimed at, while the line above gives the frame the cut lands
    // on; the two differ when the target is not a key frame.
    shown.toolTip = res::Filled(asked, {std::to_string(target), Time(facts, target)});
    for (const PlannedPart& part : plan.parts) shown.toolTip += "\n" + PartDetail(part, facts);
    if (const std::string note = engine::StreamDurationsNote(); !note.empty()) {
        shown.toolTip += "\n" + note;
    }
    return shown;
}

std::vector<PartRow> PartRows(const CutParts& plan, const SourceFacts& facts) {
    std::vector<PartRow> rows;
    rows.reserve(plan.parts.size());
    // Asked once, as the note concerns the source and is the same for every row.
    const std::string note = engine::StreamDurationsNote();
    for (const PlannedPart& part : plan.parts) {
        PartRow row;
        row.part = std::to_string(part.k);
        row.toolTip = part.path + "\n" + PartDetail(part, facts);
        if (!note.empty()) row.toolTip += "\n" + note;
        row.written = !part.skipped();
        row.file = split::FileNamePart(part.path);
        row.why = SkipWords(part);
        if (!row.written) {
            // An en dash in UTF-8 stands in the three columns that have no value for a part that
            // is not written. The size column says so in words, replacing what PartSize would
            // give.
            row.start = row.length = row.frames = "\xe2\x80\x93";
            row.size = std::string(res::Text(res::IDS_PART_NOT_WRITTEN));
            rows.push_back(std::move(row));
            continue;
        }
        // The frames the part takes: what the engine's copy took where it could be planned.
        const std::int64_t first = part.plan ? part.plan->firstFrame : part.start;
        // Without a plan the start and length the split asked for are used, so the row still shows
        // frames though its size is unknown.
        const std::int64_t count = part.plan ? part.plan->frames : part.length;
        row.start = Time(facts, first);
        // The length is the difference of two frame times, not a count multiplied by a frame's
        // duration, so the lengths of adjoining parts add up to the stretch they cover.
        row.length =
            LocalNumber(split::FormatMs(FrameMs(facts, first + count) - FrameMs(facts, first)));
        // Both ends are inclusive: a first frame of 25 and a count of 50 give 25 to 74.
        row.frames = std::to_string(first) + "\xe2\x80\x93" + std::to_string(first + count - 1);
        row.size = PartSize(part);
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// A frame as its time and number: "0:00:01.000 (frame 25)".
std::string FrameWords(std::int64_t frame, split::FrameClock clock) {
    // The number is written as "f25", so with a valid clock the result ends in "(f25)"; without
    // one the number stands alone.
    const std::string number = "f" + std::to_string(frame);
    if (!clock.valid()) return number;
    return LocalNumber(split::FormatMs(split::FrameStartMs(frame, clock))) + " (" + number + ")";
}

}  // namespace

// Returns the reason in words, or an empty string when the cuts can be used. The cuts must come
// from this same rule, since its texts and limit are quoted in the answer.
std::string RuleRefusal(const engine::RuleCuts& cuts, const engine::CutRule& rule,
                        std::int32_t videoLength, split::FrameClock clock) {
    if (const auto* times = std::get_if<split::TimesRefused>(&cuts)) {
        using Why = split::TimesRefused::Why;
        // Both indexes are followed before the reason is looked at, so each must be valid in
        // rule.times even where the message quotes just one time.
        const std::string& time = rule.times[times->index].text;
        const std::string& earlier = rule.times[times->earlier].text;
        switch (times->why) {
            case Why::BeyondTheEnd:
                // Without a valid clock the end's time is left empty, and the length in frames
                // still tells where the video ends.
                return res::Filled(
                    res::IDS_TIMES_BEYOND_END,
                    {time,
                     clock.valid() ? LocalNumber(split::FormatMs(split::FrameStartMs(videoLength, clock)))
                                   : std::string(),
                     std::to_string(videoLength)});
            case Why::NotIncreasing:
                return res::Filled(res::IDS_TIMES_NOT_INCREASING, {time, earlier});
            case Why::SameFrame:
                return res::Filled(res::IDS_TIMES_SAME_FRAME,
                                   {earlier, time, std::to_string(times->frame)});
            // Leaves the switch for the shared frame rate message below it.
            case Why::NoFrameRate:
                break;
        }
        return std::string(res::Text(res::IDS_NO_FRAME_RATE));
    }
    if (const auto* every = std::get_if<split::EveryRefused>(&cuts)) {
        if (every->why == split::EveryRefused::Why::NoFrameRate) {
            return std::string(res::Text(res::IDS_NO_FRAME_RATE));
        }
        return res::Filled(res::IDS_EVERY_TOO_SHORT, {rule.every.text});
    }
    if (const auto* size = std::get_if<split::SizeRefused>(&cuts)) {
        const std::string from = FrameWords(size->start, clock);
        const std::string to = FrameWords(size->end, clock);
        // A stretch that could not be laid out is told apart first, as its message quotes no byte
        // count.
        if (size->failed) return res::Filled(res::IDS_SIZE_CANNOT_LAY_OUT, {from, to});
        return res::Filled(res::IDS_SIZE_TOO_BIG_STRETCH,
                           {from, to, ByteCount(size->bytes), ByteCount(rule.maxSize)});
    }
    // The three refusals have returned by now, so the target list is what remains; std::get would
    // throw on any other alternative.
    const auto& targets = std::get<std::vector<std::int32_t>>(cuts);
    // Cuts make one part more than their number: 3 targets give 4 parts. Exactly the limit is
    // still accepted.
    if (targets.size() + 1 > static_cast<std::size_t>(split::kDefaultMostParts)) {
        return res::Filled(
            res::IDS_RULE_TOO_MANY_PARTS,
            {std::to_string(targets.size() + 1), std::to_string(split::kDefaultMostParts)});
    }
    return {};
}

}  // namespace ui
