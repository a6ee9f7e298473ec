#include "MaterialLibraryGuard.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The texture maps the importer stores in the current material, matched as it matches them: the start of the
// statement, ignoring case. "refl" is read and dropped, so it is not among them.
const char* const kTextureMaps[] = {"map_kd",   "map_ka", "map_ks",       "map_disp", "disp",     "map_d",
                                    "map_ke",   "bump",   "map_emissive", "map_bump", "map_kn",   "norm",
                                    "map_ns",   "map_pr", "map_pm",       "map_ps"};

bool StartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (length < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0' || c == '\f';
}

// The importer's dispatch on a statement's first characters, for the statements that use the current material
// without looking whether there is one.
bool UsesTheMaterialUnchecked(const char* s, size_t length)
{
    switch (s[0])
    {
    case 'a':
        return true; // anisotropy, also without a value
    case 'm':
    case 'b':
        return std::any_of(std::begin(kTextureMaps), std::end(kTextureMaps),
                           [&](const char* map) { return StartsWithNoCase(s, length, map); });
    case 'n':
    case 'N':
        return length > 1 && s[1] == 'o' && StartsWithNoCase(s, length, "norm");
    case 'd':
        return length >= 4 && std::strncmp(s, "disp", 4) == 0;
    default:
        return false;
    }
}

bool StartsAMaterial(const char* s, size_t length)
{
    return length > 1 && (s[0] == 'n' || s[0] == 'N') && s[1] == 'e';
}

// The importer's text conversion: a UTF-8 byte order mark goes; big-endian UTF-16 and UTF-32 are byte-swapped in
// place and then read as bytes. For UTF-32 of a length that is not a multiple of four the last swap takes bytes
// from past the end of the buffer into the text, so what the importer reads cannot be known: false for that one.
bool AsTheImporterSeesIt(std::string& bytes)
{
    const auto starts = [&](const char* mark, size_t n) {
        return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3))
    {
        bytes.erase(0, 3);
        return true;
    }
    if (starts("\x00\x00\xFE\xFF", 4))
    {
        if (bytes.size() % 4 != 0)
            return false;
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    }
    if (starts("\xFE\xFF", 2) && bytes.size() % 2 == 0)
        for (size_t i = 0; i < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    return true;
}
}

int CheckMaterialLibrary(const char* path, std::string bytes, std::string* reason)
{
    if (!AsTheImporterSeesIt(bytes))
    {
        *reason = std::string("material library \"") + path + "\" is UTF-32 of a length the importer misreads";
        return -1;
    }
    // A statement starts at the beginning and after every line end, past blanks; the very first one is taken
    // as it stands.
    size_t line = 1;
    for (size_t start = 0; start < bytes.size();)
    {
        size_t end = start;
        while (end < bytes.size() && !IsLineEnd(bytes[end]))
            ++end;
        const char* statement = bytes.data() + start;
        const size_t length = end - start;
        if (length > 0 && StartsAMaterial(statement, length))
            return 0;
        if (length > 0 && UsesTheMaterialUnchecked(statement, length))
        {
            const size_t word = std::find_if(statement, statement + length,
                                             [](char c) { return c == ' ' || c == '\t'; }) - statement;
            *reason = std::string("material library \"") + path + "\", line " + std::to_string(line) + ": \"" +
                      std::string(statement, word) + "\" comes before any newmtl";
            return -1;
        }
        if (end < bytes.size() && bytes[end] == '\n')
            ++line;
        start = end + 1;
        while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t'))
            ++start;
    }
    return 0;
}
