/*
 * Runs a split procedure with planning in place of writing: extract and skipped are replaced by
 * callbacks that fill a PlannedPart for the sink, and cutPlaced is wrapped to remember the latest
 * cut. The callbacks refer to locals of PlanParts, so the procedure must not keep the services
 * past its return. Collecting merely adds a sink that appends.
 */
#include "engine/planned_parts.h"

#include <sys/stat.h>

#include <utility>

namespace engine {

namespace {

// lstat does not follow a symbolic link, so one whose target is gone still counts; a failed call
// reads as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void PlanParts(split::SplitServices services, const SplitProcedure& procedure,
               const PlannedPartSink& each, const PartPlanner& planner) {
    // The cut the procedure placed last, and the part that begins at it.
    std::optional<std::pair<int, split::CutPlace>> placed;
    // Gives a cut out once, and only to its own part: with a cut placed for 2, part 1 gets none
    // and leaves it waiting.
    const auto cutOf = [&placed](int k) -> std::optional<split::CutPlace> {
        if (!placed || placed->first != k) return std::nullopt;
        return std::exchange(placed, std::nullopt)->second;
    };
    // told takes the caller's callback before the assignment replaces it, so both are served.
    services.cutPlaced = [&placed, told = services.cutPlaced](int k, const split::CutPlace& cut) {
        placed.emplace(k, cut);
        if (told) told(k, cut);
    };
    services.extract = [&each, &planner, &cutOf](int k, const std::string& path,
                                                  std::int32_t start, std::int32_t length) {
        PlannedPart part;
        part.cut = cutOf(k);
        part.k = k;
        part.path = path;
        part.start = start;
        part.length = length;
        part.plan = planner ? planner(path, start, length) : PlanPart(path, start, length);
        part.outcome = part.plan ? PartOutcome::Planned : PartOutcome::CannotBeLaidOut;
        part.exists = Exists(path);
        if (each) each(part);
    };
    services.skipped = [&each, &cutOf](int k, const std::string& path, split::SkipReason why) {
        PlannedPart part;
        part.cut = cutOf(k);
        part.k = k;
        part.path = path;
        part.outcome = PartOutcome::Skipped;
        part.skip = why;
        part.exists = Exists(path);
        if (each) each(part);
    };
    procedure(services);
}

std::vector<PlannedPart> CollectPlannedParts(split::SplitServices services,
                                             const SplitProcedure& procedure,
                                             const PartPlanner& planner) {
    std::vector<PlannedPart> parts;
    PlanParts(
        std::move(services), procedure, [&parts](const PlannedPart& part) { parts.push_back(part); },
        planner);
    return parts;
}

}  // namespace engine
