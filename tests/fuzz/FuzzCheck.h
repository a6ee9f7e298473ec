#pragma once
// Invariant checks for the fuzz targets: a broken one names itself on stderr and aborts, which libFuzzer saves
// as a crash input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                   \
    do                                                                                                          \
    {                                                                                                           \
        if (!(condition))                                                                                       \
        {                                                                                                       \
            fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                   \
            abort();                                                                                            \
        }                                                                                                       \
    } while (0)
