#include "plan_report.h"

#include <cinttypes>
#include <cstring>
#include <iterator>
#include <utility>

#include "reporting_message_box.h"
#include "res/product_info.h"
#include "split/times.h"

namespace tessaro::cli {

namespace {

std::string Parts(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " part" : " parts");
}

// The part's times: its start and its duration, in milliseconds.
struct PartTimes {
    std::int64_t startMs = 0, durationMs = 0;
};
// Uses the range the engine planned, or the requested one if there is no plan. Without video or a
// valid frame rate both times are 0.
PartTimes TimesOf(const PlannedPart& part, const StreamFacts* video) {
    if (video == nullptr) return {};
    const std::int32_t first = part.plan ? part.plan->firstFrame : part.start;
    const std::int32_t frames = part.plan ? part.plan->frames : part.length;
    const split::FrameClock clock{video->rate, video->scale};
    if (!clock.valid()) return {};
    const std::int64_t start = split::FrameStartMs(first, clock);
    // The duration is the difference of two start times, so a part ends at the very millisecond
    // where the next frame starts, and adjoining parts leave no rounding gap. At 25 frames a
    // second, frames 250 to 349 start at 10000 and last 14000 - 10000 = 4000. The sum is widened
    // first so that it cannot overflow.
    return {start, split::FrameStartMs(static_cast<std::int64_t>(first) + frames, clock) - start};
}

// The offset of every stream beside the video, in the source's order, in ms with one decimal
// and its sign, joined by "/"; "-" for a stream with no samples in the part, and for a source
// with no stream beside the video.
std::string StreamOffsets(const engine::PartPlan& plan) {
    std::string text;
    for (std::size_t i = 0; i < plan.offsets.size(); ++i) {
        if (static_cast<std::int32_t>(i) == plan.videoStream) continue;
        const std::string offset =
            plan.offsets[i].ms ? split::FormatOffsetMs(*plan.offsets[i].ms) : "-";
        text += (text.empty() ? "" : "/") + offset;
    }
    return text.empty() ? "-" : text;
}

// How far the cut the part begins at landed from the time asked: "-0.96 s"; "-" where it
// begins at no cut asked, "?" where the video has no clock to tell.
std::string CutOffset(const PlannedPart& part, const StreamFacts* video) {
    if (!part.cut) return "-";
    const split::FrameClock clock =
        video ? split::FrameClock{video->rate, video->scale} : split::FrameClock{};
    if (!clock.valid()) return "?";
    return split::FormatOffsetSeconds(split::CutOffsetSeconds(*part.cut, clock));
}

// The cut the part begins at, as an object: the frame asked and its time, the key frame it
// landed on, and how far that is from the time asked (negative: before it); null for none.
void WriteCut(JsonWriter& json, const PlannedPart& part, const StreamFacts* video) {
    json.Key("cut");
    if (!part.cut) {
        json.Null();
        return;
    }
    const split::FrameClock clock =
        video ? split::FrameClock{video->rate, video->scale} : split::FrameClock{};
    json.BeginObject();
    json.IntField("asked_frame", part.cut->asked);
    // The time asked, as typed (or by --every), else the start of the frame asked.
    json.Key("asked_ms");
    if (part.cut->askedNs) {
        json.Fixed(static_cast<double>(*part.cut->askedNs) / 1e6, 3);
    } else if (clock.valid()) {
        json.Fixed(1000.0 * split::FramesToSeconds(part.cut->asked, clock), 3);
    } else {
        json.Null();
    }
    json.IntField("key_frame", part.cut->landed);
    json.Key("offset_ms");
    if (clock.valid()) {
        json.Fixed(1000.0 * split::CutOffsetSeconds(*part.cut, clock), 3);
    } else {
        json.Null();
    }
    json.EndObject();
}

// What became of the parts, in the order the summary counts them.
constexpr engine::PartResult kResults[] = {engine::PartResult::Written, engine::PartResult::Kept,
                                           engine::PartResult::Failed, engine::PartResult::Stopped};

// These names are keys in the JSON, both per source and in the summary, so changing one changes
// what scripts read.
const char* ResultName(engine::PartResult result) {
    switch (result) {
        case engine::PartResult::Written:
            return "written";
        case engine::PartResult::Kept:
            return "kept";
        case engine::PartResult::Failed:
            return "failed";
        case engine::PartResult::Stopped:
            return "stopped";
    }
    return "failed";
}

void WriteStrings(JsonWriter& json, const std::vector<std::string>& texts) {
    json.BeginArray();
    for (const std::string& text : texts) json.String(text);
    json.EndArray();
}

void WritePart(JsonWriter& json, const PlannedPart& part, const StreamFacts* video, bool hasAudio) {
    const PartTimes times = TimesOf(part, video);
    json.BeginObject();
    json.IntField("part", part.k);
    json.StringField("file", part.path);
    json.IntField("first_frame", part.plan ? part.plan->firstFrame : part.start);
    json.IntField("frames", part.plan ? part.plan->frames : part.length);
    json.IntField("start_ms", times.startMs);
    json.IntField("duration_ms", times.durationMs);
    const bool audio = part.plan && hasAudio;
    json.IntField("audio_start",
                  audio ? std::optional<std::int64_t>(part.plan->audioStart) : std::nullopt);
    json.IntField("audio_samples",
                  audio ? std::optional<std::int64_t>(part.plan->audioSamples) : std::nullopt);
    // The stream that audio_start and audio_samples are of, where there are several.
    json.IntField("audio_stream", audio && part.plan->audioStream >= 0
                                      ? std::optional<std::int64_t>(part.plan->audioStream)
                                      : std::nullopt);
    json.UIntField("bytes",
                   part.plan ? std::optional<std::uint64_t>(part.plan->bytes) : std::nullopt);
    json.BoolField("exists", part.exists);
    WriteCut(json, part, video);
    // Every stream's range, in the source's order: what each stream of the file will hold.
    json.Key("streams");
    if (part.plan) {
        json.BeginArray();
        for (std::size_t i = 0; i < part.plan->streams.size(); ++i) {
            json.BeginObject();
            json.UIntField("stream", i);
            json.IntField("start", part.plan->streams[i].start);
            json.IntField("samples", part.plan->streams[i].samples);
            // When the stream's first sample plays, in ms from the part's first frame.
            json.Key("offset_ms");
            const std::optional<double> offset =
                i < part.plan->offsets.size() ? part.plan->offsets[i].ms : std::nullopt;
            offset ? json.Fixed(*offset, 3) : json.Null();
            json.EndObject();
        }
        json.EndArray();
    } else {
        json.Null();
    }
    json.EndObject();
}

const char* SkipReasonCode(split::SkipReason why) {
    switch (why) {
        case split::SkipReason::Empty:
            return "empty";
        case split::SkipReason::SameAsPrevious:
            return "same_as_previous";
        case split::SkipReason::TooSmall:
            return "too_small";
    }
    return "empty";
}

// Each skipped part as an object: its number, file, reason code, the words said, and the cut
// it would have begun at.
void WriteSkippedParts(JsonWriter& json, const PartsSummary& plan, const StreamFacts* video) {
    json.BeginArray();
    for (const PlannedPart& part : plan.skipped) {
        json.BeginObject();
        json.IntField("part", part.k);
        json.StringField("file", part.path);
        json.StringField("reason", SkipReasonCode(part.skip));
        json.StringField("text", SkipText(part));
        WriteCut(json, part, video);
        json.EndObject();
    }
    json.EndArray();
}

// Each part handed to the engine as an object: its number, file, what became of it, a reason
// code for a part not written ("kept", "failed", "stopped"), the error's name (errno's, "ENOSPC")
// when a failure had one, and the words said about it.
void WriteOutcomes(JsonWriter& json, const SourceReport& report) {
    json.BeginArray();
    for (std::size_t i = 0; i < report.done.size(); ++i) {
        const engine::SavedPart& part = report.done[i];
        json.BeginObject();
        json.IntField("part", i < report.numbers.size()
                                  ? std::optional<std::int64_t>(report.numbers[i])
                                  : std::nullopt);
        json.StringField("file", part.path);
        json.StringField("result", ResultName(part.result));
        json.Key("reason");
        part.result == engine::PartResult::Written ? json.Null()
                                                   : json.String(ResultName(part.result));
        const char* error = part.error != 0 ? ::strerrorname_np(part.error) : nullptr;
        json.Key("error");
        error != nullptr ? json.String(error) : json.Null();
        json.StringField("text", i < report.reasons.size() ? report.reasons[i] : std::string());
        json.EndObject();
    }
    json.EndArray();
}

void WriteResults(JsonWriter& json, const SourceReport& report) {
    json.BeginObject();
    for (const engine::PartResult result :
         {engine::PartResult::Written, engine::PartResult::Kept}) {
        json.Key(ResultName(result));
        WriteStrings(json, engine::PartPaths(report.done, result));
    }
    json.Key("failed");
    json.BeginArray();
    for (std::size_t i = 0; i < report.done.size(); ++i) {
        if (report.done[i].result != engine::PartResult::Failed) continue;
        json.BeginObject();
        json.StringField("file", report.done[i].path);
        json.StringField("reason", i < report.reasons.size() ? report.reasons[i] : std::string());
        json.EndObject();
    }
    json.EndArray();
    json.Key("stopped");
    WriteStrings(json, engine::PartPaths(report.done, engine::PartResult::Stopped));
    json.Key("parts");
    WriteOutcomes(json, report);
    json.EndObject();
}

}  // namespace

std::string SkipText(const PlannedPart& part) {
    return OneLine(split::SkipWarning(part.skip, part.path));
}

PartsSummary SummarizeParts(split::SplitServices services,
                            const std::function<void(const split::SplitServices&)>& procedure,
                            const PartSink& each) {
    PartsSummary plan;
    // The procedure warns only of the parts it skips, and those are kept as data.
    services.warn = [](const std::string&, const std::string&) {};
    engine::PlanParts(std::move(services), procedure, [&plan, &each](const PlannedPart& part) {
        if (part.skipped()) {
            plan.skipped.push_back(part);
            return;
        }
        ++plan.parts;
        if (part.plan) {
            plan.bytes += part.plan->bytes;
        } else {
            plan.unplanned.push_back(part.path);
        }
        if (each) each(part);
    });
    return plan;
}

bool PrintPlanHeading(std::FILE* out, const std::string& source, const PartsSummary& plan) {
    if (std::fprintf(out, "%s: %s, %" PRIu64 " bytes\n", source.c_str(), Parts(plan.parts).c_str(),
                     plan.bytes) < 0)
        return false;
    if (plan.parts == 0) return true;
    return std::fprintf(out, "%4s  %11s  %7s  %-12s  %-12s  %13s  %-10s  %13s  %s  %s\n", "part",
                        "first frame", "frames", "start", "duration", "audio samples", "offset ms",
                        "bytes", "file", "cut from time asked") >= 0;
}

bool PrintPlanLine(std::FILE* out, const PlannedPart& part, const StreamFacts* video,
                   bool hasAudio) {
    const PartTimes times = TimesOf(part, video);
    const std::string audio = part.plan && hasAudio ? std::to_string(part.plan->audioSamples) : "-";
    const std::string offsets = part.plan ? StreamOffsets(*part.plan) : "?";
    const std::string bytes = part.plan ? std::to_string(part.plan->bytes) : "?";
    return std::fprintf(
               out,
               "%4d  %11" PRId32 "  %7" PRId32 "  %-12s  %-12s  %13s  %-10s  %13s  %s%s  %s\n",
               part.k, part.plan ? part.plan->firstFrame : part.start,
               part.plan ? part.plan->frames : part.length, split::FormatMs(times.startMs).c_str(),
               split::FormatMs(times.durationMs).c_str(), audio.c_str(), offsets.c_str(),
               bytes.c_str(), part.path.c_str(), part.exists ? " (exists)" : "",
               CutOffset(part, video).c_str()) >= 0;
}

JsonReport::JsonReport(std::FILE* out, bool planOnly) : json_(out) {
    json_.BeginObject();
    json_.StringField("program", "tessaro-split");
    json_.StringField("version", res::product::kVersion);
    json_.BoolField("plan_only", planOnly);
    json_.Key("sources");
    json_.BeginArray();
    json_.Flush();
}

void JsonReport::BeginSource(const SourceReport& report, bool planned) {
    video_ = report.facts ? report.facts->Video() : nullptr;
    hasAudio_ = report.facts && report.facts->HasAudio();
    json_.BeginObject();
    json_.StringField("source", report.source);
    json_.Key("error");
    report.error.empty() ? json_.Null() : json_.String(report.error);
    json_.Key("info");
    if (report.facts) {
        WriteFactsJson(json_, *report.facts);
    } else {
        json_.Null();
    }
    json_.Key("parts");
    partsOpen_ = planned;
    planned ? json_.BeginArray() : json_.Null();
    json_.Flush();
}

void JsonReport::Part(const PlannedPart& part) {
    WritePart(json_, part, video_, hasAudio_);
    json_.Flush();
}

void JsonReport::EndSource(const SourceReport& report) {
    if (std::exchange(partsOpen_, false)) json_.EndArray();
    json_.UIntField("bytes",
                    report.plan ? std::optional<std::uint64_t>(report.plan->bytes) : std::nullopt);
    json_.Key("skipped");
    if (report.plan) {
        json_.BeginArray();
        for (const PlannedPart& part : report.plan->skipped) json_.String(SkipText(part));
        json_.EndArray();
    } else {
        json_.Null();
    }
    json_.Key("skipped_parts");
    if (report.plan) {
        WriteSkippedParts(json_, *report.plan, report.facts ? report.facts->Video() : nullptr);
    } else {
        json_.Null();
    }
    json_.Key("warnings");
    WriteStrings(json_, report.warnings);
    json_.Key("notes");
    WriteStrings(json_, report.notes);
    json_.Key("results");
    if (report.ran) {
        WriteResults(json_, report);
    } else {
        json_.Null();
    }
    json_.IntField("exit_status", report.status);
    json_.EndObject();
    json_.Flush();

    // The summary counts what the sources' entries hold.
    ++sources_;
    if (!report.error.empty()) ++notSplit_;
    if (report.plan) {
        parts_ += report.plan->parts;
        skipped_ += report.plan->skipped.size();
        bytes_ += report.plan->bytes;
    }
    for (std::size_t i = 0; i < std::size(kResults); ++i) {
        results_[i] += engine::CountParts(report.done, kResults[i]);
    }
}

void JsonReport::Source(const SourceReport& report) {
    BeginSource(report, report.plan.has_value());
    if (report.plan) {
        for (const PlannedPart& part : report.parts) Part(part);
    }
    EndSource(report);
}

void JsonReport::End(int status) {
    json_.EndArray();
    json_.Key("summary");
    json_.BeginObject();
    json_.UIntField("sources", sources_);
    json_.UIntField("not_split", notSplit_);
    json_.UIntField("parts", parts_);
    json_.UIntField("bytes", bytes_);
    json_.UIntField("skipped", skipped_);
    for (std::size_t i = 0; i < std::size(kResults); ++i) {
        json_.IntField(ResultName(kResults[i]), results_[i]);
    }
    json_.EndObject();
    json_.IntField("exit_status", status);
    json_.EndObject();
    json_.Flush();
}

}  // namespace tessaro::cli

namespace tessaro::cli {

std::string JsonUsageError(const std::string& error, int status) {
    JsonWriter json;
    json.BeginObject();
    json.StringField("program", "tessaro-split");
    json.StringField("version", res::product::kVersion);
    json.StringField("error", error);
    json.IntField("exit_status", status);
    json.EndObject();
    return json.text();
}

}  // namespace tessaro::cli
