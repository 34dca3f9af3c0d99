#include "base/free_memory.hpp"

// Any C library header defines __GLIBC__ when the C library is glibc; without one first, the tests
// below would always fail and both functions would quietly do nothing.
#include <cstdlib>

// Under AddressSanitizer the allocator is the sanitizer's own: glibc's arenas hold nothing to give
// back, and glibc's malloc_trim, whose arena no malloc of glibc's ever prepared, sets it up on the
// first call without a lock, so two tasks ending at once could crash in it.
#if defined(__SANITIZE_ADDRESS__)
#define ZELQOR_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELQOR_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(ZELQOR_SANITIZER_ALLOCATOR)
#define ZELQOR_GLIBC_ALLOCATOR 1
#include <malloc.h>
#endif

namespace zelqor {

void release_free_memory() {
#if defined(ZELQOR_GLIBC_ALLOCATOR)
  malloc_trim(0);
#endif
}

void merge_freed_blocks_at_once() {
#if defined(ZELQOR_GLIBC_ALLOCATOR)
  mallopt(M_MXFAST, 0);
#endif
}

}  // namespace zelqor
