// The frame interval record: what a run of frame ends gives in its file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame_times.h"
#include "support/temp_dir.h"

using vorn_test::readLines;
using vorn_test::TempDir;

TEST(FrameTimes, IntervalsBetweenFrameEndsAreWrittenInMillisecondsOneALine)
{
    // Marks are nanoseconds, and n marks give n - 1 lines. In the wrap case the unsigned
    // difference is still right: from UINT64_MAX - 999999 to 1000000 is 2000000 ns, so 2.000 ms.
    const struct {
        const char* what;
        std::vector<uint64_t> marks;
        std::vector<std::string> lines;
    } cases[] = {
        {"no frame", {}, {}},
        {"one frame has no interval yet", {5000000}, {}},
        {"paced frames", {0, 16666666, 33333333, 50000000}, {"16.667", "16.667", "16.667"}},
        {"a late frame, then one at once", {100, 25100100, 25100100}, {"25.100", "0.000"}},
        {"across the clock's wrap", {UINT64_MAX - 999999, 1000000}, {"2.000"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FrameTimes times(dir.path() / "frames.txt");
        for (const uint64_t m : c.marks) times.mark(m);
        ASSERT_TRUE(times.write()) << c.what;
        EXPECT_EQ(readLines(dir.path() / "frames.txt"), c.lines) << c.what;
    }
}

TEST(FrameTimes, AFileThatCannotBeWrittenSaysSo)
{
    // A regular file stands where the path needs a directory, so opening fails for every user,
    // root included. The two marks make sure there is an interval to write.
    TempDir dir;
    std::ofstream(dir.path() / "plain") << "not a directory\n";
    FrameTimes times(dir.path() / "plain" / "frames.txt");
    times.mark(0), times.mark(1);
    EXPECT_FALSE(times.write());
}
