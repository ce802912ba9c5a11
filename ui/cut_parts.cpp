/*
 * Works out the parts a split would give by running the split procedure itself with services that
 * collect parts. Each planning method wraps its split run in a callback for Record, which has Plan
 * lay out the parts one by one. Plans are kept by folder, start and length; the key does not name
 * the source, so Reset must be called when the engine opens another. The two free functions step
 * from a cut to the neighbouring key frame.
 */
#include "ui/cut_parts.h"

#include <utility>

#include "split/split_run.h"

namespace ui {

namespace {

// The part plans are kept per folder: the layout follows the block size of the folder.
std::string FolderOf(const std::string& path) {
    // "out/a" and "out/b" both give "out", so they share the plan kept for the same frames.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

constexpr std::size_t kMostKeptPlans = 4096;

}  // namespace

CutParts CutPartsPlanner::Record(const engine::SplitProcedure& procedure, split::Snap snap) {
    CutParts plan;
    // With no streams loaded the result has no parts and a video length of 0.
    if (!engine::EngineStreamsLoaded()) return plan;
    plan.videoLength = engine::VideoLength();
    split::SplitServices services;
    services.videoLength = plan.videoLength;
    services.findKeyFrame = [](std::int32_t t) { return engine::FindVideoKeyFrame(t); };
    services.warn = [](const std::string&, const std::string&) {};
    services.streamsAvailable = [] { return engine::EngineStreamsLoaded(); };
    services.outputPath = partPath_;
    services.snap = snap;
    plan.parts = engine::CollectPlannedParts(
        std::move(services), procedure,
        [this](const std::string& path, std::int32_t start, std::int32_t length) {
            return Plan(path, start, length);
        });
    return plan;
}

CutParts CutPartsPlanner::TwoSegmentsAt(const std::string& sourcePath,
                                        const std::string& outputPrefix, std::int32_t target,
                                        split::Snap snap) {
    CutParts plan = Record(
        [&](const split::SplitServices& services) {
            std::string names[2];
            split::RunTwoSegmentsAt(sourcePath, outputPrefix, target, services, names);
        },
        snap);
    // The first part starts at frame 0, so its length is the cut: 250 frames put it at 250. A
    // skipped first part gives 0 whatever its length.
    if (plan.parts.size() == 2) {
        const PlannedPart& first = plan.parts[0];
        plan.cut = first.skipped() ? 0 : first.length;
    }
    return plan;
}

CutParts CutPartsPlanner::EqualSegments(const std::string& sourcePath,
                                        const std::string& outputPrefix, int n,
                                        split::Snap snap) {
    return Record(
        [&](const split::SplitServices& services) {
            split::RunEqualSegments(sourcePath, outputPrefix, n, services);
        },
        snap);
}

CutParts CutPartsPlanner::CutList(const std::string& sourcePath, const std::string& outputPrefix,
                                  const std::vector<std::int32_t>& targets, split::Snap snap,
                                  const std::vector<std::int64_t>& targetTimesNs) {
    return Record(
        [&](const split::SplitServices& services) {
            split::RunCutList(sourcePath, outputPrefix, targets, services, targetTimesNs);
        },
        snap);
}

std::optional<engine::PartPlan> CutPartsPlanner::Plan(const std::string& path, std::int32_t start,
                                                      std::int32_t length) {
    const auto key = std::make_tuple(FolderOf(path), start, length);
    if (const auto found = plans_.find(key); found != plans_.end()) return found->second;
    // A full map is emptied as a whole; the only cost is planning those parts again.
    if (plans_.size() >= kMostKeptPlans) plans_.clear();
    const std::optional<engine::PartPlan> planned = engine::PlanPart(path, start, length);
    // A nullopt is kept too, so a part that could not be planned is not tried again while it stays
    // in the map.
    plans_.emplace(key, planned);
    return planned;
}

std::optional<std::int32_t> PreviousKeyFrame(const KeyFrameSearch& find, std::int32_t cut) {
    if (cut <= 0) return std::nullopt;
    // The search includes the frame it is given: for a cut at 250 it must start from 249, or 250
    // itself could come back.
    const std::int32_t key = find(cut - 1);
    if (key < 0) return std::nullopt;
    return key;
}

std::optional<std::int32_t> NextKeyFrame(const KeyFrameSearch& find, std::int32_t videoLength,
                                         std::int32_t cut) {
    // A negative cut searches from frame 0, so a key frame there counts; otherwise the search
    // starts past the cut's own frame.
    const std::int32_t key = split::KeyFrameAtOrAfter(find, videoLength, cut < 0 ? 0 : cut + 1);
    if (key < 0) return std::nullopt;
    return key;
}

}  // namespace ui
