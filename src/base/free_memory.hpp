#pragma once

// Giving the allocator's free memory back to the system once a large piece of work has ended.

namespace zelqor {

// A site crawl frees hundreds of megabytes spread over the arenas of its worker threads, and a
// run's pages or findings leave tens of megabytes behind in the thread that read them. glibc keeps
// every free chunk mapped, so without this the process would stay near its peak size long after the
// work is done. Costs a walk over the free lists; call it after work, not per call.
void release_free_memory();

// Makes every free merge with its free neighbours at once. glibc otherwise parks small frees in
// "fast" lists and merges them only later, inside some malloc or malloc_trim; a thread arena's free
// end that grows only then is never given back (malloc_trim cannot shrink it), which after a large
// crawl left tens of megabytes resident for good. Small blocks still come quickly from the
// per-thread caches. Call once at start, before any thread is made.
void merge_freed_blocks_at_once();

}  // namespace zelqor
