// The allocation operators over the run time's heap. Without exceptions the
// ordinary forms also return null when the heap is full.
#include <new>

#include "heap.h"

const std::nothrow_t std::nothrow{};

void* operator new(size_t bytes) { return heapAllocate(bytes); }
void* operator new[](size_t bytes) { return heapAllocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return heapAllocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return heapAllocate(bytes); }
void operator delete(void* block) noexcept { heapFree(block); }
void operator delete[](void* block) noexcept { heapFree(block); }
void operator delete(void* block, size_t) noexcept { heapFree(block); }
void operator delete[](void* block, size_t) noexcept { heapFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { heapFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { heapFree(block); }
