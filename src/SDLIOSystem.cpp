#include "SDLIOSystem.h"

#include "MaterialLibraryGuard.h"
#include "RegularFile.h"

// Seek casts the origin straight to SDL's value, so a mismatch has to stop the build.
static_assert(aiOrigin_SET == RW_SEEK_SET && aiOrigin_CUR == RW_SEEK_CUR && aiOrigin_END == RW_SEEK_END,
              "the importer's seek origins must be SDL's");

// Each stream's destructor takes it out of the set. The importer may no longer hold any of them: it destroys its
// file system only when it goes itself.
SDLIOSystem::~SDLIOSystem()
{
    while (!mOpen.empty())
        delete *mOpen.begin();
}

bool SDLIOSystem::Exists(const char* path) const
{
    SDL_RWops* rwops = OpenRegularFile(path, "r");
    if (rwops == nullptr)
        return false;
    SDL_RWclose(rwops);
    return true;
}

// Paths here are POSIX paths.
char SDLIOSystem::getOsSeparator() const
{
    return '/';
}

Assimp::IOStream* SDLIOSystem::Open(const char* path, const char* mode)
{
    SDL_RWops* rwops = OpenRegularFile(path, mode);
    if (rwops == nullptr)
        return nullptr;
    // While the model's stream is open, the importer opens nothing but the model's material libraries.
    if (!mOpen.empty())
        CheckLibrary(path, rwops);
    SDLIOStream* stream = new SDLIOStream(rwops, this);
    mOpen.insert(stream);
    return stream;
}

// Leaves the handle at the start of the file, or at its end when the library is refused.
void SDLIOSystem::CheckLibrary(const char* path, SDL_RWops* rwops)
{
    const Sint64 size = SDL_RWsize(rwops);
    if (size <= 0)
        return;
    std::string bytes(static_cast<size_t>(size), '\0');
    bytes.resize(SDL_RWread(rwops, &bytes[0], 1, bytes.size()));
    std::string reason;
    if (CheckMaterialLibrary(path, bytes, &reason) == 0)
    {
        SDL_RWseek(rwops, 0, RW_SEEK_SET);
        return;
    }
    SDL_RWseek(rwops, 0, RW_SEEK_END);
    if (mRefusal.empty())
        mRefusal = reason;
}

void SDLIOSystem::Close(Assimp::IOStream* stream)
{
    delete stream;
}

SDLIOStream::SDLIOStream(SDL_RWops* rwops, SDLIOSystem* system) : mRWops(rwops), mSystem(system)
{
}

SDLIOStream::~SDLIOStream()
{
    mSystem->mOpen.erase(this);
    if (mRWops != nullptr)
        SDL_RWclose(mRWops);
}

size_t SDLIOStream::Read(void* buffer, size_t size, size_t count)
{
    // The result counts whole items, not bytes.
    return SDL_RWread(mRWops, buffer, size, count);
}

size_t SDLIOStream::Write(const void* buffer, size_t size, size_t count)
{
    return SDL_RWwrite(mRWops, buffer, size, count);
}

// The importer passes a negative offset from the end as the same bits in a size_t; aiOrigin's values are SDL's.
aiReturn SDLIOStream::Seek(size_t offset, aiOrigin origin)
{
    // With a 64-bit size_t, an offset of 2^64 - 4 becomes -4 again here.
    const Sint64 result = SDL_RWseek(mRWops, static_cast<Sint64>(offset), static_cast<int>(origin));
    return result == -1 ? aiReturn_FAILURE : aiReturn_SUCCESS;
}

size_t SDLIOStream::Tell() const
{
    // Seeking by zero moves nothing and returns the position.
    return static_cast<size_t>(SDL_RWseek(mRWops, 0, RW_SEEK_CUR));
}

size_t SDLIOStream::FileSize() const
{
    return static_cast<size_t>(SDL_RWsize(mRWops));
}

void SDLIOStream::Flush()
{
}
