// The reference-counted objects behind PAVIFILE and PAVISTREAM. Both are immutable once made:
// editing makes new content, so copies can share it freely.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "stream_model.h"

struct AviStreamObject {
    explicit AviStreamObject(std::shared_ptr<const avifile::StreamContent> c);
    ~AviStreamObject();
    AviStreamObject(const AviStreamObject&) = delete;
    AviStreamObject& operator=(const AviStreamObject&) = delete;

    std::atomic<std::uint32_t> refs{1};
    const std::shared_ptr<const avifile::StreamContent> content;
};

struct AviFileObject {
    AviFileObject(std::vector<std::shared_ptr<const avifile::StreamContent>> s,
                  avifile::FileFacts f);
    ~AviFileObject();
    AviFileObject(const AviFileObject&) = delete;
    AviFileObject& operator=(const AviFileObject&) = delete;

    std::atomic<std::uint32_t> refs{1};
    const std::vector<std::shared_ptr<const avifile::StreamContent>> streams;
    const avifile::FileFacts facts;
};

namespace avifile {

// New objects, each with one reference for the caller.
PAVISTREAM NewStream(std::shared_ptr<const StreamContent> content);
PAVIFILE NewFile(std::vector<std::shared_ptr<const StreamContent>> streams, FileFacts facts);

}  // namespace avifile
