#include "RunLength.h"

#include <algorithm>
#include <cstring>

RunRow::RunRow(const ImageBytes& in, size_t at, unsigned char* out, size_t count, size_t elementSize, const char* ended,
               const char* past)
    : mIn(in), mAt(at), mOut(out), mCount(count), mElementSize(elementSize), mEnded(ended), mPast(past)
{
}

int RunRow::ReadCount(size_t bytes, unsigned& count, std::string& reason)
{
    if (Take(bytes, reason) != 0)
        return -1;
    count = bytes == 1 ? mIn.data[mAt - 1] : mIn.BigU16(mAt - 2);
    return 0;
}

int RunRow::Copy(size_t count, std::string& reason)
{
    if (Room(count, reason) != 0 || Take(count * mElementSize, reason) != 0)
        return -1;
    std::memcpy(mOut + mFilled * mElementSize, mIn.data + mAt - count * mElementSize, count * mElementSize);
    mFilled += count;
    return 0;
}

int RunRow::Repeat(size_t count, std::string& reason)
{
    if (Room(count, reason) != 0 || Take(mElementSize, reason) != 0)
        return -1;
    // The element once, then what is filled copied after itself: a few copies however long the run.
    unsigned char* out = mOut + mFilled * mElementSize;
    const size_t bytes = count * mElementSize;
    if (bytes != 0)
        std::memcpy(out, mIn.data + mAt - mElementSize, mElementSize);
    for (size_t filled = mElementSize; filled < bytes; filled *= 2)
        std::memcpy(out + filled, out, std::min(filled, bytes - filled));
    mFilled += count;
    return 0;
}

int RunRow::Take(size_t bytes, std::string& reason)
{
    if (!mIn.Has(mAt, bytes))
        return Refuse(mEnded, reason);
    mAt += bytes;
    return 0;
}

int RunRow::Room(size_t count, std::string& reason) const
{
    if (count > Left())
        return Refuse(mPast, reason);
    return 0;
}
