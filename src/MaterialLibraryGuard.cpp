#include "MaterialLibraryGuard.h"

#include <algorithm>

namespace
{
// The importer's line ends.
bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0' || c == '\f';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The importer's byte order marks for UTF-16 and UTF-32, either byte order.
bool HasWideByteOrderMark(const std::string& bytes)
{
    const auto starts = [&](const char* mark, size_t n) { return bytes.compare(0, n, mark, n) == 0; };
    return starts("\xFE\xFF", 2) || starts("\xFF\xFE", 2) || starts("\x00\x00\xFE\xFF", 4);
}

// Where the importer's next statement starts after the one at `at`: past the line's end, then past blanks.
size_t NextStatement(const std::string& text, size_t at)
{
    while (at < text.size() && !IsLineEnd(text[at]))
        ++at;
    if (at < text.size())
        ++at;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// A statement the importer only skips: a comment, an empty line or, as the very first, a line that starts blank.
bool IsSkipped(char c)
{
    return c == '#' || IsLineEnd(c) || IsBlank(c);
}

// The importer starts a material at "ne" (of "newmtl"), either case of the n.
bool StartsAMaterial(const std::string& text, size_t at)
{
    return (text[at] == 'n' || text[at] == 'N') && at + 1 < text.size() && text[at + 1] == 'e';
}

std::string Refusal(const char* path, const std::string& text, size_t at)
{
    const size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
    const auto wordEnd = std::find_if(text.begin() + at, text.end(), [](char c) { return IsBlank(c) || IsLineEnd(c); });
    return std::string("material library \"") + path + "\", line " + std::to_string(line) + ": \"" +
           std::string(text.begin() + at, wordEnd) + "\" comes before any newmtl";
}
}

int CheckMaterialLibrary(const char* path, const std::string& bytes, std::string* reason)
{
    if (HasWideByteOrderMark(bytes))
    {
        *reason = std::string("material library \"") + path + "\" is not UTF-8 text";
        return -1;
    }
    const size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::string text = bytes.substr(start);
    for (size_t at = 0; at < text.size(); at = NextStatement(text, at))
    {
        if (StartsAMaterial(text, at))
            return 0;
        if (!IsSkipped(text[at]))
        {
            *reason = Refusal(path, text, at);
            return -1;
        }
    }
    return 0;
}
