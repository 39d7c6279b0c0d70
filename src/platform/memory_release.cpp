#include "memory_release.h"

// Any C library header says which C library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovana {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitAllocatorHeaps()
{
#if defined(__GLIBC__)
    // Two heaps for all threads (each thread keeps a small cache of its own).
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace tovana
