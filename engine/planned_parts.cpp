#include "engine/planned_parts.h"

#include <sys/stat.h>

#include <utility>

namespace engine {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void PlanParts(split::SplitServices services, const SplitProcedure& procedure,
               const PlannedPartSink& each, const PartPlanner& planner) {
    services.extract = [&each, &planner](int k, const std::string& path, std::int32_t start,
                                         std::int32_t length) {
        PlannedPart part;
        part.k = k;
        part.path = path;
        part.start = start;
        part.length = length;
        part.plan = planner ? planner(path, start, length) : PlanPart(path, start, length);
        part.outcome = part.plan ? PartOutcome::Planned : PartOutcome::CannotBeLaidOut;
        part.exists = Exists(path);
        if (each) each(part);
    };
    services.skipped = [&each](int k, const std::string& path, split::SkipReason why) {
        PlannedPart part;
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
