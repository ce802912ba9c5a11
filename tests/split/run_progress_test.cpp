// The progress of a run over several sources: parts numbered as the files are over the whole
// run, bytes against a total that takes the real sizes as parts end, and the time left.
#include "split/run_progress.h"

#include <gtest/gtest.h>

namespace {

using split::RunProgress;

TEST(RunProgress, CountsPartsAndBytesOverEverySource) {
    RunProgress run;
    const std::size_t a = run.AddSource(2, 1000);
    const std::size_t b = run.AddSource(3, 3000);
    EXPECT_EQ(run.parts(), 5);
    EXPECT_EQ(run.totalBytes(), 4000u);
    EXPECT_EQ(run.SecondsLeft(1.0), std::nullopt) << "nothing written yet";

    run.BeginPart(a, 0, 500);
    run.Update(50);
    EXPECT_EQ(run.part(), 1);
    EXPECT_EQ(run.bytesDone(), 250u);
    // 250 bytes in 1 s: 3750 to go take 15 s.
    EXPECT_DOUBLE_EQ(*run.SecondsLeft(1.0), 15.0);
    run.EndPart(a, 0, 600);  // larger than estimated: the total follows
    EXPECT_EQ(run.totalBytes(), 4100u);

    // Part 1 of a is kept, not written: its bytes leave the total.
    run.BeginPart(a, 1, 500);
    run.EndPart(a, 1, 0);
    EXPECT_EQ(run.part(), 2);
    EXPECT_EQ(run.totalBytes(), 3600u);

    // b's part 0 is skipped; its part 1 is the run's part 4, as its file is numbered. Its save
    // ends while part 2 is being written.
    run.BeginPart(b, 1, 1500);
    EXPECT_EQ(run.part(), 4);
    run.Update(100);
    run.BeginPart(b, 2, 1500);
    EXPECT_EQ(run.part(), 5);
    run.Update(10);
    EXPECT_EQ(run.bytesDone(), 600u + 1500u + 150u);
    run.EndPart(b, 1, 1500);
    EXPECT_EQ(run.bytesDone(), 600u + 1500u + 150u);
    run.EndPart(b, 2, 1400);
    EXPECT_EQ(run.bytesDone(), 3500u);
    EXPECT_EQ(run.totalBytes(), 3500u);
    EXPECT_DOUBLE_EQ(*run.SecondsLeft(2.0), 0.0);
}

}  // namespace
