#pragma once
// The importer's file access over SDL_RWops, so the model and its material library are reached like every other
// file the program opens: by paths relative to the working directory.

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <SDL.h>

#include <cstddef>

#include <set>
#include <string>

// Both classes come from assimp's heap through their bases' operators, so the importer may delete them itself.

class SDLIOStream;

class SDLIOSystem : public Assimp::IOSystem
{
public:
    // Deletes every stream it opened that is still open: a failed import leaves some behind.
    ~SDLIOSystem() override;

    bool Exists(const char* path) const override;
    char getOsSeparator() const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

    // Why a material library was refused; empty while none was. A refused library opens at its end, so the
    // importer's read of it comes back short and the import fails instead of crashing.
    const std::string& Refusal() const { return mRefusal; }

private:
    friend class SDLIOStream;
    void CheckLibrary(const char* path, SDL_RWops* rwops);

    std::set<SDLIOStream*> mOpen; // every stream of this system not yet deleted
    std::string mRefusal;
};

class SDLIOStream : public Assimp::IOStream
{
public:
    // Takes ownership of an open, non-null handle; the system learns when the stream goes.
    SDLIOStream(SDL_RWops* rwops, SDLIOSystem* system);
    ~SDLIOStream() override;

    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    aiReturn Seek(size_t offset, aiOrigin origin) override;
    size_t Tell() const override;
    size_t FileSize() const override;
    void Flush() override;

private:
    SDL_RWops* mRWops;
    SDLIOSystem* mSystem;
};
