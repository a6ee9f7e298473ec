#include "RunLength.h"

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
    const unsigned char* element = mIn.data + mAt - mElementSize;
    unsigned char* out = mOut + mFilled * mElementSize;
    if (mElementSize == 1)
        std::memset(out, *element, count);
    else
        for (size_t i = 0; i < count; ++i, out += mElementSize)
            std::memcpy(out, element, mElementSize);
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
