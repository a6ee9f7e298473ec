/*
 * Checks the console colour calls and the performance counter against the running system. One
 * table of attributes and escapes serves both the plain conversion and the round trip through a
 * captured terminal. Streams that are no terminal must refuse the same calls without writing a
 * byte or changing the stored attributes. Those attributes outlive a single capture, which lets
 * the refusal test read them back in a later one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform.h"
#include "TerminalCapture.h"

namespace
{
struct Colour
{
    uint16_t attributes;
    const char* escape;
};

// The four colours the logger uses, a dim one of each primary (which shows the Windows bit order: blue 1,
// green 2, red 4) and background bits, which the escape ignores.
const Colour kColours[] = {
    {12, "\x1b[91m"},   {14, "\x1b[93m"},   {10, "\x1b[92m"}, {13, "\x1b[95m"}, {1, "\x1b[34m"},
    {2, "\x1b[32m"},    {4, "\x1b[31m"},    {7, "\x1b[37m"},  {0, "\x1b[30m"},  {15, "\x1b[97m"},
    {0x1C, "\x1b[91m"}, {0xF0, "\x1b[30m"},
};

// read returns 0 only when the pipe is empty and its write end is closed, so the caller must close
// the writer first or this blocks. An error also ends the loop.
std::string ReadAll(int fd)
{
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(fd, chunk, sizeof(chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}
}

TEST(Platform, AnsiForegroundFollowsTheWindowsBits)
{
    for (const Colour& colour : kColours)
        EXPECT_STREQ(Platform::AnsiForeground(colour.attributes), colour.escape) << colour.attributes;
}

TEST(Platform, TerminalStoresTheAttributesAndShowsTheForeground)
{
    for (const Colour& colour : kColours)
    {
        test::TerminalCapture terminal;
        ASSERT_TRUE(terminal.Ready());
        EXPECT_TRUE(Platform::SetConsoleTextAttribute(stdout, colour.attributes));
        uint16_t read = 0;
        EXPECT_TRUE(Platform::GetConsoleTextAttribute(stdout, &read));
        EXPECT_EQ(read, colour.attributes);
        EXPECT_EQ(terminal.Text(), colour.escape) << colour.attributes;
    }
}

TEST(Platform, PipeAndFileRefuseWithoutEffect)
{
    {
        // Stores a known value while a terminal is present; the scope then ends this capture, and
        // the last check expects 0x1A again.
        test::TerminalCapture terminal;
        ASSERT_TRUE(terminal.Ready());
        ASSERT_TRUE(Platform::SetConsoleTextAttribute(stdout, 0x1A));
    }

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The stream takes over the descriptor, so fclose below also closes ends[1] and only ends[0]
    // is left to close by hand.
    FILE* pipeStream = fdopen(ends[1], "w");
    FILE* fileStream = tmpfile();
    ASSERT_NE(pipeStream, nullptr);
    ASSERT_NE(fileStream, nullptr);
    for (FILE* stream : {pipeStream, fileStream})
    {
        // A marker value: a refused read must leave the output argument untouched.
        uint16_t read = 0xBEEF;
        EXPECT_FALSE(Platform::GetConsoleTextAttribute(stream, &read));
        EXPECT_EQ(read, 0xBEEF);
        EXPECT_FALSE(Platform::SetConsoleTextAttribute(stream, 0x0C));
    }
    fclose(pipeStream);
    EXPECT_EQ(ReadAll(ends[0]), "");
    close(ends[0]);
    // Pushes out any buffered bytes, so a position of 0 means that nothing was written.
    fflush(fileStream);
    EXPECT_EQ(ftell(fileStream), 0);
    fclose(fileStream);

    // The refused calls left the console's attributes as they were.
    test::TerminalCapture terminal;
    ASSERT_TRUE(terminal.Ready());
    uint16_t read = 0;
    EXPECT_TRUE(Platform::GetConsoleTextAttribute(stdout, &read));
    EXPECT_EQ(read, 0x1A);
    EXPECT_EQ(terminal.Text(), "");
}

TEST(Platform, PerformanceCounterIsMonotonicAtItsFrequency)
{
    const int64_t frequency = Platform::QueryPerformanceFrequency();
    ASSERT_GT(frequency, 0);
    const int64_t before = Platform::QueryPerformanceCounter();
    // 20 ms is a fiftieth of a second, hence the division by 50 below: a frequency of 1,000,000
    // requires at least 20,000 ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t after = Platform::QueryPerformanceCounter();
    // The sleep lasts at least 20 ms; the upper bound only guards against a wrong frequency, so it is loose.
    EXPECT_GE(after - before, frequency / 50);
    EXPECT_LT(after - before, frequency * 2);
}
