#include "app/memory_tuning.h"

#include <malloc.h>

void TuneMemoryForGrowingTexts()
{
    // A receive box keeps its text and its paragraph table in a few large
    // blocks that double as the box fills. With a fixed threshold such blocks
    // have mappings of their own, so growing one remaps it instead of copying
    // tens of megabytes while the window waits; without it, the allocator
    // raises the threshold as blocks are freed and the copies come back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
