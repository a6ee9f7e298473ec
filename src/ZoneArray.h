#pragma once
#include <cstdint>
#include <new>

#include "Allocator.h"

// Zone object arrays (meshes, textures): one block holding the element count as 64 bits, then the elements.
// Holders keep the address of the first element; the count stands in the 8 bytes in front of it.
constexpr int kZoneArrayTag = 5;

template <typename T>
uint64_t ZoneArrayCount(const T* first)
{
    return reinterpret_cast<const uint64_t*>(first)[-1];
}

// Default-constructs count elements in one block; null (nothing written) when the allocator has no room.
template <typename T>
T* CreateZoneArray(Allocator* allocator, uint64_t count)
{
    static_assert(alignof(T) <= alignof(uint64_t), "elements must fit the 8-byte alignment after the count");
    void* block = allocator->Allocate(sizeof(uint64_t) + count * sizeof(T), kZoneArrayTag);
    if (block == nullptr)
        return nullptr;
    *static_cast<uint64_t*>(block) = count;
    T* first = reinterpret_cast<T*>(static_cast<uint64_t*>(block) + 1);
    for (uint64_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

// Destroys the elements in index order through their (virtual) destructors, then returns the block. Null is
// skipped.
template <typename T>
void DestroyZoneArray(Allocator* allocator, T* first)
{
    if (first == nullptr)
        return;
    const uint64_t count = ZoneArrayCount(first);
    for (uint64_t i = 0; i < count; ++i)
        first[i].~T();
    allocator->Free(reinterpret_cast<uint64_t*>(first) - 1);
}
