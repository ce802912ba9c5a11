// Pictures of the source's key frames for the timeline and the parts table, decoded on a thread
// of their own (preview/key_frame_worker.h) and kept, the pictures used last first, within
// kCacheBytes whatever the file. Asking for pictures never waits: what is not kept yet is decoded
// in the order asked, and PictureReady says when each is there.
#pragma once

#include <QImage>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace preview {
class KeyFrameWorker;
}

namespace ui {

class KeyFramePictures : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kCacheBytes = 64u << 20;

    // Pictures are fitted into boxSize pixels, keeping the frame's proportions.
    explicit KeyFramePictures(QSize boxSize, QObject* parent = nullptr);
    ~KeyFramePictures() override;

    // The source whose pictures are wanted; "" forgets every picture.
    void SetSource(const std::string& path);
    // The picture of key frame key when it is kept; null otherwise.
    const QImage* Picture(std::int32_t key);
    // Asks, for one purpose (the timeline, the parts table), for the pictures of the key frames
    // not kept yet, the first most wanted; replaces what that purpose asked before. Lower
    // purposes are served first.
    void Want(int purpose, const std::vector<std::int32_t>& keys);
    // The bytes of the pictures kept.
    std::size_t CachedBytes() const { return bytes_; }
    std::size_t CachedCount() const { return cache_.size(); }
    // Whether pictures are asked for that have not come yet.
    bool Busy() const { return !asked_.empty(); }

signals:
    void PictureReady(std::int32_t key);

private:
    void Take(std::uint64_t generation, std::int32_t key, QImage image);

    struct Entry {
        QImage image;
        std::list<std::int32_t>::iterator use;
    };
    QSize box_;
    std::string source_;
    std::uint64_t generation_ = 0;
    std::map<std::int32_t, Entry> cache_;
    std::list<std::int32_t> uses_;  // the last used first
    std::size_t bytes_ = 0;
    std::vector<std::int32_t> asked_;  // of every purpose, in the order they are decoded
    std::map<int, std::vector<std::int32_t>> wants_;
    std::unique_ptr<preview::KeyFrameWorker> worker_;  // stopped first, in the destructor
};

}  // namespace ui
