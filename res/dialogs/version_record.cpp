/*
 * Hands out one fixed version record, built on the first call and shared by every caller.
 */
#include "res/version_record.h"

#include "res/product_info.h"

namespace res {

const VersionRecord& ExecutableVersion() {
    // Static because callers get a reference, which must outlive the call.
    static const VersionRecord record{
        .fileVersion = "1, 1, 3, 0",
        .productVersion = "1, 1, 3, 0",
        .fileDescription = "Tessaro Application",
        .productName = "Tessaro Application",
        .internalName = "Tessaro",
        .originalFilename = "Tessaro.EXE",
        .companyName = product::kCompanyName,
        .legalCopyright = product::kLegalNoticeLine1,
    };
    return record;
}

}  // namespace res
