#pragma once

// Giving the allocator's free memory back to the system once a large piece of work has ended.

namespace zelqor {

// A site crawl frees hundreds of megabytes spread over the arenas of its worker threads. glibc
// returns only the free top of an arena on its own and keeps every free chunk below it mapped, so
// without this the process would stay near its peak size long after the work is done. Costs a
// walk over the free lists; call it after work, not per call.
void release_free_memory();

// Blocks of a mebibyte or more then come from mappings of their own, which go back to the system
// as soon as they are freed. glibc otherwise raises that threshold each time the process frees
// such a block (up to 32 MiB), after which the large link lists and reply texts of a run come from
// the arenas and stay there. Call once at start, before any thread is made.
void return_large_blocks_when_freed();

}  // namespace zelqor
