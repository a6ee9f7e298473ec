#pragma once
#include <cstddef>

// Where engine classes take and return long-lived memory. Tag 0 is refused.
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual int Init() = 0;
    virtual void* Allocate(size_t size, int tag) = 0;
    virtual void Free(void* pointer) = 0;
    virtual size_t GetAllocCount() = 0;
};
