#pragma once
// Helpers shared by the unit and GL tests: captured log lines, temporary folders and files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test
{
// Captures standard output (where the logger writes) from construction until Lines() or Text().
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    // The captured text, unchanged. Ends the capture.
    std::string Text();
    // The captured lines with the leading time stamp ("%.6f ") removed. Ends the capture.
    std::vector<std::string> Lines();

private:
    bool mActive;
    std::string mText;
};

// Removes a leading "<digits>.<six digits> " stamp from a log line.
std::string StripStamp(const std::string& line);

// A fresh folder under /tmp, removed with its contents on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return mPath; }
    // Writes a file under the folder (creating parent folders) and returns its full path.
    std::string Write(const std::string& relative, const std::string& contents) const;

private:
    std::string mPath;
};

// Switches the working directory for the lifetime of the object.
class ScopedWorkingDir
{
public:
    explicit ScopedWorkingDir(const std::string& path);
    ~ScopedWorkingDir();

private:
    std::string mPrevious;
};

std::string ReadFile(const std::string& path);

// A file under tests/fixtures/<folder>/.
std::string Fixture(const std::string& folder, const std::string& name);

bool StartsWith(const std::string& text, const std::string& prefix);

// The descriptors this process has open, so a test can see that none stays behind.
int OpenDescriptorCount();
}
