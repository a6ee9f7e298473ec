#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Logger.h"
#include "Platform.h"
#include "ScopedEnv.h"
#include "TerminalCapture.h"
#include "TestSupport.h"

namespace
{
// The whole seconds may have any number of digits, but six must follow the point, and the trailing
// space belongs to the stamp. So "12.000345 " matches and "12.34 " does not.
const char kStamp[] = "[0-9]+\\.[0-9]{6} ";

// The stamp of a whole line, in seconds.
double StampOf(const std::string& line)
{
    // strtod stops at the first character that cannot belong to a number, so the rest of the line
    // needs no cutting: "0.051234 [I]  [Tag] second" gives 0.051234.
    return std::strtod(line.c_str(), nullptr);
}

struct LevelCase
{
    int level;
    const char* prefix; // the line without its stamp, up to the tag
};

// The two negative levels are still written, but with an empty level string, so only one space is
// left before the tag.
const LevelCase kWritten[] = {
    {LogLevel::Error, "[E]  [Tag] "},
    {LogLevel::Warning, "[W]  [Tag] "},
    {LogLevel::Info, "[I]  [Tag] "},
    {-1, " [Tag] "},
    {INT_MIN, " [Tag] "},
};

// INT_MAX here and INT_MIN in the table above take the tests to both ends of the int range.
const int kDropped[] = {LogLevel::Debug, LogLevel::Trace, 5, INT_MAX};
}

TEST(Logger, InstanceIsOneObject)
{
    // Instance returns a pointer, so this compares addresses; two separate but equal loggers would
    // fail.
    EXPECT_EQ(Logger::Instance(), Logger::Instance());
}

TEST(Logger, LineMatchesByteForByte)
{
    test::LogCapture capture;
    Logger::Instance()->Log(LogLevel::Info, "Game", "Engine starting up...");
    Logger::Instance()->Log(LogLevel::Warning, "Window", "Couldn't get display DPI; returning a default value");
    // The cast matches the argument to %zu, which reads a size_t. 0.5 is exact in binary, so %.2f
    // gives 0.50 with no doubt about rounding.
    Logger::Instance()->Log(LogLevel::Error, "Mesh", "%d of %zu: %s %.2f", 3, static_cast<size_t>(7), "odd", 0.5);
    const std::string text = capture.Text();
    // regex_match has to cover the whole text, so an extra line or a missing final newline fails
    // as well.
    const std::regex expected(std::string("^") + kStamp + "\\[I\\]  \\[Game\\] Engine starting up\\.\\.\\.\n" +
                              kStamp + "\\[W\\]  \\[Window\\] Couldn't get display DPI; returning a default value\n" +
                              kStamp + "\\[E\\]  \\[Mesh\\] 3 of 7: odd 0\\.50\n$");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(Logger, LevelStringsAndTheEmptyOne)
{
    for (const LevelCase& c : kWritten)
    {
        test::LogCapture capture;
        Logger::Instance()->Log(c.level, "Tag", "message");
        const std::string text = capture.Text();
        // The only newline allowed is the last character, so a message spread over two lines would
        // fail.
        EXPECT_TRUE(std::regex_match(text, std::regex(std::string("^") + kStamp + "[^\n]*\n$"))) << text;
        EXPECT_EQ(test::StripStamp(text), std::string(c.prefix) + "message\n") << c.level;
    }
}

TEST(Logger, LevelsAboveInfoAreDropped)
{
    for (const int level : kDropped)
    {
        test::LogCapture capture;
        Logger::Instance()->Log(level, "Tag", "message %d", level);
        EXPECT_EQ(capture.Text(), "") << level;
    }
}

TEST(Logger, StampIsInSecondsAndNeverGoesBack)
{
    test::LogCapture capture;
    Logger::Instance()->Log(LogLevel::Info, "Tag", "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Logger::Instance()->Log(LogLevel::Info, "Tag", "second");
    Logger::Instance()->Log(LogLevel::Info, "Tag", "third");
    const std::string text = capture.Text();
    std::vector<std::string> lines;
    // Each round takes the text up to the next newline and continues one past it: "a\nb\n" gives
    // [0,1) and [2,3). Text after the last newline would not be counted.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u);
    // The logger's timer is never reset, so stamps only grow; the sleep puts at least 50 ms between the first two.
    EXPECT_GE(StampOf(lines[1]) - StampOf(lines[0]), 0.05 - 1e-6);
    // This also pins the unit: stamps in milliseconds would differ by 50 or more.
    EXPECT_LT(StampOf(lines[1]) - StampOf(lines[0]), 1.0);
    // Equality is allowed because two calls in a row can fall within the same microsecond, the
    // last digit of the stamp.
    EXPECT_GE(StampOf(lines[2]), StampOf(lines[1]));
}

TEST(Logger, FileGetsNoEscapeBytes)
{
    test::LogCapture capture;
    for (int level = -1; level <= LogLevel::Trace; ++level)
        Logger::Instance()->Log(level, "Tag", "message");
    // 0x1b starts every ANSI escape, so its absence rules out any colour code.
    EXPECT_EQ(capture.Text().find('\x1b'), std::string::npos);
}

TEST(Logger, TerminalColourSetByLevelKeepsBackgroundAndIsNeverRestored)
{
    test::TerminalCapture terminal;
    ASSERT_TRUE(terminal.Ready());
    // Blue background, white text; every colour set below keeps the blue.
    Platform::SetConsoleTextAttribute(stdout, 0x1F);
    Logger::Instance()->Log(LogLevel::Error, "Tag", "e");
    uint16_t afterError = 0;
    Platform::GetConsoleTextAttribute(stdout, &afterError);
    // These calls sit between the two reads so that a dropped level that changed the colour would
    // show up in afterPlain.
    Logger::Instance()->Log(LogLevel::Trace, "Tag", "dropped");
    Logger::Instance()->Log(LogLevel::Debug, "Tag", "dropped");
    Logger::Instance()->Log(-1, "Tag", "plain");
    uint16_t afterPlain = 0;
    Platform::GetConsoleTextAttribute(stdout, &afterPlain);
    Logger::Instance()->Log(LogLevel::Warning, "Tag", "w");
    Logger::Instance()->Log(LogLevel::Info, "Tag", "i");
    uint16_t afterInfo = 0;
    Platform::GetConsoleTextAttribute(stdout, &afterInfo);
    const std::string text = terminal.Text();

    // The high four bits hold the background and the low four the text colour: 0x1F with its low
    // digit replaced by 12 is 0x1C, and with 10 it is 0x1A.
    EXPECT_EQ(afterError, 0x1C);
    EXPECT_EQ(afterPlain, 0x1C);
    EXPECT_EQ(afterInfo, 0x1A);
    // The colour comes before the stamp; nothing resets it, and the level without colour emits none.
    const std::regex expected("^" + std::string("\x1b\\[97m") + "\x1b\\[91m" + kStamp + "\\[E\\]  \\[Tag\\] e\n" +
                              kStamp + " \\[Tag\\] plain\n" + "\x1b\\[93m" + kStamp + "\\[W\\]  \\[Tag\\] w\n" +
                              "\x1b\\[92m" + kStamp + "\\[I\\]  \\[Tag\\] i\n$");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(Logger, ErrorBoxWithoutADisplayReturnsAndLogsNothing)
{
    // With no display to reach, SDL cannot show the box and returns at once instead of waiting for a user. The
    // offscreen window has no native handle to report, so its box goes out unowned.
    const test::ScopedEnv noX("DISPLAY", nullptr);
    const test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    // The variables must be in place before SDL_InitSubSystem, which chooses the video driver.
    const test::ScopedEnv offscreen("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Vesperine", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The cast gives both list elements the same type; a bare nullptr beside a window pointer
    // would not compile.
    for (SDL_Window* owner : {static_cast<SDL_Window*>(nullptr), window})
    {
        test::LogCapture capture;
        Logger::Instance()->ShowErrorBox(owner, "Couldn't load the model", "Error");
        EXPECT_EQ(capture.Text(), "") << (owner != nullptr ? "owned" : "unowned");
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace
{
// Where a child's standard output goes; the reader gets back all that reached it.
struct OutputCase
{
    const char* name;
    int (*open)(int* readEnd); // returns the descriptor to write to
};

int OpenPipe(int* readEnd)
{
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0)
        return -1;
    *readEnd = ends[0];
    return ends[1];
}

int OpenFile(int* readEnd)
{
    char path[] = "/tmp/ombrelux-log-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    *readEnd = fd;
    return fd < 0 ? -1 : dup(fd);
}

std::string ReadAll(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET); // a file is read from its start; a pipe ignores it
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

const OutputCase kOutputs[] = {{"pipe", OpenPipe}, {"file", OpenFile}};
}

// A process killed right after a line keeps that line, whatever standard output is.
TEST(Logger, AKilledProcessKeepsItsLastLine)
{
    for (const OutputCase& output : kOutputs)
    {
        int readEnd = -1;
        const int writeEnd = output.open(&readEnd);
        ASSERT_GE(writeEnd, 0) << output.name;
        fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            dup2(writeEnd, STDOUT_FILENO);
            // As it is at start-up when standard output is a pipe or a file.
            setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            Logger::Instance()->Log(LogLevel::Error, "Game", "last words");
            raise(SIGKILL);
        }
        close(writeEnd);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << output.name;
        const std::string text = ReadAll(readEnd);
        close(readEnd);
        EXPECT_EQ(test::StripStamp(text), "[E]  [Game] last words\n") << output.name;
    }
}
