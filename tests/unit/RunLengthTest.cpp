// The run reader the PSD, PIC, Radiance and TGA decoders share, on runs built here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/RunLength.h"

namespace
{
ImageBytes Data(const std::string& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}
}

// A repeat fills its count with the one element, whatever its size and however long the run (the fill doubles what
// it has copied, so counts just past a power of two end it part way through a copy).
TEST(RunLength, RepeatsOneElementOverTheWholeRun)
{
    const std::string element = "abcd";
    for (size_t size : {1u, 3u, 4u})
        for (size_t count : {1u, 2u, 3u, 5u, 127u, 128u, 129u, 1000u})
        {
            SCOPED_TRACE(std::to_string(size) + "-byte element, " + std::to_string(count) + " times");
            const std::string data = "x" + element.substr(0, size) + "y";
            // One element of room past the run, which it must leave as it was.
            std::vector<unsigned char> row((count + 1) * size, '-');
            RunRow runs(Data(data), 1, row.data(), count + 1, size, "ended", "past");
            std::string reason;
            ASSERT_EQ(runs.Repeat(count, reason), 0) << reason;
            std::string expected;
            for (size_t i = 0; i < count; ++i)
                expected += element.substr(0, size);
            expected += std::string(size, '-');
            EXPECT_EQ(std::string(row.begin(), row.end()), expected);
            EXPECT_EQ(runs.At(), 1 + size);
            EXPECT_EQ(runs.Left(), 1u);
        }
}

// Runs after one another fill the row in turn; a run past the row's end, or data ending first, is refused with the
// reason the reader was given, and the row is not written past.
TEST(RunLength, CopiesAndRepeatsInTurnAndRefusesWhatPassesTheRowOrTheData)
{
    const std::string data = "\x02pq\x03r";
    std::vector<unsigned char> row(6, '-');
    RunRow runs(Data(data), 0, row.data(), 6, 1, "ended", "past");
    std::string reason;
    unsigned count = 0;
    ASSERT_EQ(runs.ReadCount(1, count, reason), 0);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(runs.Copy(count, reason), 0);
    ASSERT_EQ(runs.ReadCount(1, count, reason), 0);
    ASSERT_EQ(runs.Repeat(count, reason), 0);
    EXPECT_EQ(std::string(row.begin(), row.end()), "pqrrr-");
    EXPECT_FALSE(runs.Full());
    EXPECT_EQ(runs.Repeat(2, reason), -1);
    EXPECT_EQ(reason, "past");
    EXPECT_EQ(runs.Copy(1, reason), -1);
    EXPECT_EQ(reason, "ended");
    EXPECT_EQ(row.back(), '-');
    EXPECT_EQ(runs.ReadCount(2, count, reason), -1);
    EXPECT_EQ(reason, "ended");
}
