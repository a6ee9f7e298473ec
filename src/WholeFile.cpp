#include "WholeFile.h"

#include <SDL.h>

#include "Logger.h"
#include "RegularFile.h"

int ReadWholeFile(const char* path, const char* what, const char* tag, std::vector<char>& contents)
{
    Logger* logger = Logger::Instance();
    SDL_RWops* file = OpenRegularFile(path, "rb");
    if (file == nullptr)
    {
        logger->Log(LogLevel::Error, tag, "Error while loading %s \"%s\": %s", what, path, SDL_GetError());
        return -1;
    }
    // SDL's error text is only set on failure, so without the clear it could be any earlier call's.
    SDL_ClearError();
    const Sint64 size = SDL_RWsize(file);
    if (size <= 0)
    {
        const char* reason = SDL_GetError()[0] != '\0' ? SDL_GetError() : "file is empty";
        logger->Log(LogLevel::Error, tag, "Unable to determine file size for \"%s\": %s", path, reason);
        SDL_RWclose(file);
        return -1;
    }
    contents.assign(static_cast<size_t>(size) + 1, '\0');
    // A short read would hand uninitialised bytes on; it counts as a failed load.
    const size_t read = SDL_RWread(file, contents.data(), 1, static_cast<size_t>(size));
    SDL_RWclose(file);
    if (read != static_cast<size_t>(size))
    {
        SDL_SetError("read %zu of %lld bytes", read, static_cast<long long>(size));
        logger->Log(LogLevel::Error, tag, "Error while loading %s \"%s\": %s", what, path, SDL_GetError());
        contents.clear();
        return -1;
    }
    return 0;
}
