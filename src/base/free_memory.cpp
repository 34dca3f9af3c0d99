#include "base/free_memory.hpp"

// Any C library header defines __GLIBC__ when the C library is glibc; without one first, the tests
// below would always fail and both functions would quietly do nothing.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelqor {

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void merge_freed_blocks_at_once() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
#endif
}

}  // namespace zelqor
