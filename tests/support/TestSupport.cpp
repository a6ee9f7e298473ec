#include "TestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test
{
LogCapture::LogCapture() : mActive(true)
{
    // Text still buffered from before would otherwise be flushed into the capture.
    fflush(stdout);
    testing::internal::CaptureStdout();
}

LogCapture::~LogCapture()
{
    // Ends a capture nobody read; otherwise stdout would stay redirected and the next capture
    // would abort.
    Text();
}

std::string LogCapture::Text()
{
    // The redirection can be collected once, so later calls return the stored text.
    if (mActive)
    {
        fflush(stdout);
        mText = testing::internal::GetCapturedStdout();
        mActive = false;
    }
    return mText;
}

std::vector<std::string> LogCapture::Lines()
{
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(StripStamp(line));
    return lines;
}

std::string StripStamp(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    // The length check covers index i + 7 used below. In "12.345678 text" i is 2, the digits sit
    // at 3 to 8, the space at 9, and the result starts at 10.
    if (i == 0 || i + 8 > line.size() || line[i] != '.')
        return line;
    for (size_t k = 1; k <= 6; ++k)
        if (!isdigit(static_cast<unsigned char>(line[i + k])))
            return line;
    if (line[i + 7] != ' ')
        return line;
    return line.substr(i + 8);
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/ombrelux-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    // An empty path marks a failed mkdtemp, and the destructor then removes nothing.
    mPath = made != nullptr ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!mPath.empty())
        std::filesystem::remove_all(mPath, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& contents) const
{
    const std::filesystem::path full = std::filesystem::path(mPath) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    // The stream closes on return, so the file is complete before the caller opens it.
    return full.string();
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& path) : mPrevious(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    std::error_code ignored;
    std::filesystem::current_path(mPrevious, ignored);
}

std::string Fixture(const std::string& folder, const std::string& name)
{
    return std::string(OMBRELUX_FIXTURE_DIR) + "/" + folder + "/" + name;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int OpenDescriptorCount()
{
    DIR* dir = opendir("/proc/self/fd");
    int count = 0;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}
}
