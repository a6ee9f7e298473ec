#pragma once
// The one way the program opens a file: SDL file access, refusing what is not a regular file.

#include <SDL.h>

// SDL_RWFromFile(path, mode) for a regular file. Anything else that exists at the path (a directory, a FIFO, a
// device) gives null with SDL's error text saying so; a path that cannot be looked up goes to SDL as it is, so its
// error text stays SDL's own.
SDL_RWops* OpenRegularFile(const char* path, const char* mode);
