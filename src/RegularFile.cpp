#include "RegularFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// A directory opens under stdio and reads as a file of the largest size; a FIFO would block the open. So the kind
// is looked at before the open.
SDL_RWops* OpenRegularFile(const char* path, const char* mode)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!error && !fs::is_regular_file(status))
    {
        SDL_SetError("Couldn't open %s: %s", path, fs::is_directory(status) ? "is a directory" : "not a regular file");
        return nullptr;
    }
    return SDL_RWFromFile(path, mode);
}
