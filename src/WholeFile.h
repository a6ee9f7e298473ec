#pragma once
#include <vector>

// Reads a regular file whole through SDL file access ("rb", size queried, one read) and closes it on every path.
// On success contents holds the bytes followed by one NUL that is not part of the file (contents.size() - 1 bytes
// were read). On failure logs, with the given tag, "Error while loading <what> ..." (no handle, not a regular
// file, or a short read) or "Unable to determine file size for ..." (with "file is empty" when SDL gives no
// reason) and returns -1.
int ReadWholeFile(const char* path, const char* what, const char* tag, std::vector<char>& contents);
