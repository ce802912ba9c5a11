/*
 * Makes the objects behind the file and stream handles, counts their references and destroys them.
 * Each object starts with one reference, AddRef and Release change that count, and the release
 * that reaches zero runs the destructor. Constructors and destructors keep a count of objects for
 * each kind through the test seams. Stream content is held by shared pointer, so it can outlive
 * the object.
 */
#include "objects.h"

#include "avifile/test_seams.h"

namespace {
using avifile::testing::CountObject;
using avifile::testing::Object;

// Files and streams count their references alike; the last release deletes the object.
template <class Object>
std::uint32_t AddRef(Object* object) {
    return object ? ++object->refs : 0;
}
template <class Object>
std::uint32_t Release(Object* object) {
    if (!object) return 0;
    // The value this decrement returned decides the deletion: were refs read again, two threads
    // releasing at once could both see zero.
    std::uint32_t left = --object->refs;
    if (left == 0) delete object;
    return left;
}
}  // namespace

AviStreamObject::AviStreamObject(std::shared_ptr<const avifile::StreamContent> c)
    : content(std::move(c)) {
    CountObject(Object::Stream, +1);
}
AviStreamObject::~AviStreamObject() {
    CountObject(Object::Stream, -1);
}

AviFileObject::AviFileObject(std::vector<std::shared_ptr<const avifile::StreamContent>> s,
                             avifile::FileFacts f)
    : streams(std::move(s)), facts(f) {
    CountObject(Object::File, +1);
}
AviFileObject::~AviFileObject() {
    CountObject(Object::File, -1);
}

namespace avifile {

PAVISTREAM NewStream(std::shared_ptr<const StreamContent> content) {
    return new AviStreamObject(std::move(content));
}
PAVIFILE NewFile(std::vector<std::shared_ptr<const StreamContent>> streams, FileFacts facts) {
    return new AviFileObject(std::move(streams), facts);
}

}  // namespace avifile

std::uint32_t AVIFileAddRef(PAVIFILE file) {
    return AddRef(file);
}
std::uint32_t AVIFileRelease(PAVIFILE file) {
    return Release(file);
}
std::uint32_t AVIStreamAddRef(PAVISTREAM stream) {
    return AddRef(stream);
}
std::uint32_t AVIStreamRelease(PAVISTREAM stream) {
    return Release(stream);
}
