#pragma once
// Finding the file that a material names. Models name their textures relative to the model's folder, often as
// written on Windows (backslashes, another case, a drive path from the author's machine).

#include <cstddef>
#include <string>

// The existing regular file that the stored path names, relative to folder (an absolute path as it is): backslashes
// count as separators, and a part of the path that is missing in that exact case matches a name that differs from
// it only in case. When that finds nothing, the file name alone is looked for in folder the same way. Only a file
// within folder is taken, its links followed: a downloaded model may name any path, and its textures are copied
// into the viewer's model. Empty when there is none; *outside, when given, is set when the path named a file
// outside folder.
std::string ResolveTexturePath(const std::string& folder, const std::string& stored, bool* outside = nullptr);

// A name that the viewer's material library takes as one word: letters, digits, '.', '-' and '_' kept, anything
// else turned into '_', and so is a '.' that would start it; at most kLongestPlainName long, its extension kept.
constexpr std::size_t kLongestPlainName = 100;
std::string PlainFileName(const std::string& name);
