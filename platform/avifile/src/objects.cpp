#include "objects.h"

#include "avifile/testing.h"

namespace {
std::atomic<int> liveFiles{0};
std::atomic<int> liveStreams{0};
}  // namespace

AviStreamObject::AviStreamObject(std::shared_ptr<const avifile::StreamContent> c)
    : content(std::move(c)) {
    ++liveStreams;
}
AviStreamObject::~AviStreamObject() {
    --liveStreams;
}

AviFileObject::AviFileObject(std::vector<std::shared_ptr<const avifile::StreamContent>> s,
                             avifile::FileFacts f)
    : streams(std::move(s)), facts(f) {
    ++liveFiles;
}
AviFileObject::~AviFileObject() {
    --liveFiles;
}

namespace avifile {

PAVISTREAM NewStream(std::shared_ptr<const StreamContent> content) {
    return new AviStreamObject(std::move(content));
}
PAVIFILE NewFile(std::vector<std::shared_ptr<const StreamContent>> streams, FileFacts facts) {
    return new AviFileObject(std::move(streams), facts);
}

namespace testing {
int LiveFileCount() {
    return liveFiles.load();
}
int LiveStreamCount() {
    return liveStreams.load();
}
}  // namespace testing

}  // namespace avifile

std::uint32_t AVIFileAddRef(PAVIFILE file) {
    return file ? ++file->refs : 0;
}
std::uint32_t AVIFileRelease(PAVIFILE file) {
    if (!file) return 0;
    std::uint32_t left = --file->refs;
    if (left == 0) delete file;
    return left;
}
std::uint32_t AVIStreamAddRef(PAVISTREAM stream) {
    return stream ? ++stream->refs : 0;
}
std::uint32_t AVIStreamRelease(PAVISTREAM stream) {
    if (!stream) return 0;
    std::uint32_t left = --stream->refs;
    if (left == 0) delete stream;
    return left;
}
