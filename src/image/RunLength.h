#pragma once
// Rows stored as runs, read by the PSD, Softimage PIC, Radiance HDR and TGA decoders: a run copies its elements from
// the data or repeats one of them, and passes neither the end of its row nor the end of the data it may read.

#include <string>

#include "ImageBytes.h"

class RunRow
{
public:
    // A row of `count` elements of `elementSize` bytes to fill at `out`, read from `in` from `at` on. `ended` is the
    // reason when the data ends first, `past` when a run would pass the row's end.
    RunRow(const ImageBytes& in, size_t at, unsigned char* out, size_t count, size_t elementSize, const char* ended,
           const char* past);

    bool Full() const { return mFilled == mCount; }
    size_t Left() const { return mCount - mFilled; }
    size_t At() const { return mAt; }
    // A run's count field of 1 or 2 bytes, big-endian.
    int ReadCount(size_t bytes, unsigned& count, std::string& reason);
    // `count` elements as stored.
    int Copy(size_t count, std::string& reason);
    // One stored element, `count` times.
    int Repeat(size_t count, std::string& reason);

private:
    int Take(size_t bytes, std::string& reason);
    int Room(size_t count, std::string& reason) const;

    ImageBytes mIn;
    size_t mAt;
    unsigned char* mOut;
    size_t mCount;
    size_t mFilled = 0;
    size_t mElementSize;
    const char* mEnded;
    const char* mPast;
};
