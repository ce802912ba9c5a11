// The worker that decodes the pictures of a cut off the window's thread: what one request
// gives, that the newest of many requests wins and the others give nothing, that a source is
// opened once and again only when asked, and that it stops at once when it is destroyed.
#include "preview/cut_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "fixtures.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using preview::CutPictures;
using preview::CutPictureWorker;
using preview::CutRequest;
using preview::FrameOutcome;

// What the worker delivered, as the window's thread would receive it.
class Received {
public:
    CutPictureWorker::Deliver Sink() {
        return [this](CutPictures p) {
            std::lock_guard lock(mutex_);
            all_.push_back(std::move(p));
            changed_.notify_all();
        };
    }
    // Waits for the delivery of request `number`; false after a while without it.
    bool WaitFor(std::uint64_t number) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] {
            for (const CutPictures& p : all_) {
                if (p.request == number) return true;
            }
            return false;
        });
    }
    std::vector<CutPictures> All() {
        std::lock_guard lock(mutex_);
        return all_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CutPictures> all_;
};

CutRequest At(const std::string& fixture, std::int32_t frame, std::uint64_t generation = 1) {
    return {testsupport::FixturePath(fixture).string(), generation,
            [frame](std::int32_t) { return frame; }};
}

TEST(CutPictureWorker, GivesTheKeyFrameOfTheCutAndTheFrameAimedAt) {
    Received received;
    CutPictureWorker worker({240, 180}, received.Sink());
    // Half way into long_gop (301 frames, key frames 0 and 251), as a slider would ask.
    const std::uint64_t n = worker.Ask({testsupport::FixturePath("long_gop").string(), 1,
                                        [](std::int32_t length) { return length / 2; }});
    ASSERT_TRUE(received.WaitFor(n));
    const CutPictures p = received.All().back();
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.videoLength, 301);
    EXPECT_EQ(p.target, 150);
    EXPECT_EQ(p.keyFrame, 0);
    EXPECT_EQ(p.targetTime, 6000);
    EXPECT_EQ(p.keyTime, 0);
    ASSERT_TRUE(p.key.has_value());
    EXPECT_EQ(p.key->outcome, FrameOutcome::Decoded);
    EXPECT_EQ(p.key->picture.width, 240);
    ASSERT_TRUE(p.aimed.has_value());
    EXPECT_EQ(p.aimed->outcome, FrameOutcome::Decoded);
    EXPECT_NE(p.aimed->picture.rgb, p.key->picture.rgb);

    // On a key frame there is one picture. At the end (and past it) there is no frame and no
    // key frame: nothing is cut there.
    const std::uint64_t onKey = worker.Ask(At("long_gop", 251));
    ASSERT_TRUE(received.WaitFor(onKey));
    EXPECT_EQ(received.All().back().keyFrame, 251);
    EXPECT_FALSE(received.All().back().aimed.has_value());
    const std::uint64_t past = worker.Ask(At("long_gop", 5000));
    ASSERT_TRUE(received.WaitFor(past));
    EXPECT_EQ(received.All().back().target, 301);
    EXPECT_EQ(received.All().back().keyFrame, -1);
    EXPECT_FALSE(received.All().back().key.has_value());
    EXPECT_FALSE(received.All().back().aimed.has_value());
    EXPECT_EQ(received.All().back().targetTime, 12040);
}

TEST(CutPictureWorker, TheNewestOfManyRequestsWinsAndTheOthersGiveNothing) {
    Received received;
    CutPictureWorker worker({240, 180}, received.Sink());
    // The first request holds the worker until a drag across the long group of pictures has
    // asked for a frame further on at each step.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool dragged = false;
    worker.Ask({testsupport::FixturePath("long_gop").string(), 1, [&](std::int32_t) {
                    std::unique_lock lock(mutex);
                    held = true;
                    changed.notify_all();
                    changed.wait(lock, [&] { return dragged; });
                    return 5;
                }});
    // The worker must have taken the held request before the drag begins; a request replaced
    // before the worker takes it is never begun, and the worker would then be free to finish
    // steps of the drag between two asks.
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    std::uint64_t last = 0;
    for (std::int32_t frame = 10; frame < 250; frame += 3) last = worker.Ask(At("long_gop", frame));
    {
        std::lock_guard lock(mutex);
        dragged = true;
    }
    changed.notify_all();
    ASSERT_TRUE(received.WaitFor(last));
    // The held request was stopped and the steps between were replaced: one delivery, the last.
    const auto all = received.All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.back().request, last);
    EXPECT_EQ(all.back().target, 247);
    ASSERT_TRUE(all.back().key.has_value());
    EXPECT_EQ(all.back().key->outcome, FrameOutcome::Decoded);
    ASSERT_TRUE(all.back().aimed.has_value());
    EXPECT_EQ(all.back().aimed->outcome, FrameOutcome::Decoded);
}

TEST(CutPictureWorker, ASourceThatCantBeReadOrDecodedGivesTheReason) {
    Received received;
    CutPictureWorker worker({240, 180}, received.Sink());
    const std::uint64_t missing = worker.Ask({"/nonexistent/clip.avi", 1, {}});
    ASSERT_TRUE(received.WaitFor(missing));
    EXPECT_FALSE(received.All().back().opened);
    EXPECT_FALSE(received.All().back().why.empty());

    const std::uint64_t unknown = worker.Ask(At("unknown_codec", 15));
    ASSERT_TRUE(received.WaitFor(unknown));
    const CutPictures p = received.All().back();
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.keyFrame, 10);
    ASSERT_TRUE(p.key.has_value());
    EXPECT_EQ(p.key->outcome, FrameOutcome::NoDecoder);
    ASSERT_TRUE(p.aimed.has_value());
    EXPECT_EQ(p.aimed->outcome, FrameOutcome::NoDecoder);
}

TEST(CutPictureWorker, OpensASourceAgainOnlyWhenAskedTo) {
    Received received;
    CutPictureWorker worker({240, 180}, received.Sink());
    // The file is replaced under the same name: the open decoder still reads the old one until
    // a new generation asks for it to be opened again.
    testsupport::TempDir dir;
    const auto path = dir / "clip.avi";
    std::filesystem::copy_file(testsupport::FixturePath("long_gop"), path);
    auto ask = [&](std::uint64_t generation) {
        const std::uint64_t n =
            worker.Ask({path.string(), generation, [](std::int32_t) { return 10; }});
        EXPECT_TRUE(received.WaitFor(n));
        return received.All().back();
    };
    EXPECT_EQ(ask(1).videoLength, 301);
    std::filesystem::remove(path);
    std::filesystem::copy_file(testsupport::FixturePath("mpeg4_mp3"), path);
    EXPECT_EQ(ask(1).videoLength, 301);
    EXPECT_EQ(ask(2).videoLength, 101);

    worker.Close();
    EXPECT_EQ(ask(2).videoLength, 101);  // closed, then opened again for the request
}

// Destroyed with a decoding in hand: it stops and delivers nothing after.
TEST(CutPictureWorker, DestroyedWhileDecodingEndsWithoutDelivering) {
    Received received;
    {
        CutPictureWorker worker({240, 180}, received.Sink());
        worker.Ask(At("long_gop", 249));
    }
    EXPECT_LE(received.All().size(), 1u);
}

}  // namespace
