#include "app/memory_tuning.h"

#include <malloc.h>

void TuneMemoryForGrowingTexts()
{
    // A receive box keeps its text and its paragraph table in a few large
    // blocks that double as the box fills. With a fixed threshold, blocks from
    // a few megabytes up have mappings of their own, so growing one remaps it
    // instead of copying tens of megabytes while the window waits; without it,
    // the allocator raises the threshold as blocks are freed and the copies
    // come back.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // Each batch shown needs buffers of a few hundred kilobytes for a moment.
    // They come from memory the process keeps, not from fresh pages that the
    // system hands over, and takes back, one fault at a time.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
