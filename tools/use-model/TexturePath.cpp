#include "TexturePath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The entry of folder named part, or failing that the first, in name order, that differs from it only in case.
fs::path FindEntry(const fs::path& folder, const std::string& part)
{
    std::error_code error;
    if (fs::exists(folder / part, error))
        return folder / part;
    std::vector<std::string> matches;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (Lower(name) == Lower(part))
            matches.push_back(name);
    }
    if (matches.empty())
        return fs::path();
    return folder / *std::min_element(matches.begin(), matches.end());
}

std::vector<std::string> Parts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path + "/")
    {
        if (c != '/' && c != '\\')
        {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

// Whether file, its links followed, lies within folder, its links followed too.
bool Inside(const fs::path& folder, const fs::path& file)
{
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    const fs::path real = error ? fs::path() : fs::canonical(file, error);
    if (error)
        return false;
    const fs::path relative = real.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

std::string Walk(fs::path at, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts)
    {
        at = part == ".." ? at / part : FindEntry(at, part);
        if (at.empty())
            return std::string();
    }
    std::error_code error;
    return fs::is_regular_file(at, error) ? at.lexically_normal().string() : std::string();
}
}

std::string ResolveTexturePath(const std::string& folder, const std::string& stored, bool* outside)
{
    const std::vector<std::string> parts = Parts(stored);
    if (parts.empty())
        return std::string();
    const bool absolute = stored[0] == '/';
    std::string found = Walk(absolute ? fs::path("/") : fs::path(folder), parts);
    if (!found.empty() && !Inside(folder, found))
    {
        if (outside != nullptr)
            *outside = true;
        found.clear();
    }
    if (found.empty())
        found = Walk(fs::path(folder), {parts.back()});
    return found.empty() || Inside(folder, found) ? found : std::string();
}

std::string PlainFileName(const std::string& name)
{
    std::string plain = name;
    for (char& c : plain)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    // Not ".", "..", or a hidden file beside the model's own.
    if (!plain.empty() && plain[0] == '.')
        plain[0] = '_';
    if (plain.size() <= kLongestPlainName)
        return plain;
    // Shortened within what any file system takes, room left for UniqueName's "-2", the extension kept.
    const size_t dot = plain.find_last_of('.');
    const size_t extension = dot == std::string::npos || plain.size() - dot > 16 ? 0 : plain.size() - dot;
    return plain.substr(0, kLongestPlainName - extension) + plain.substr(plain.size() - extension);
}
