// The control of the allocation-failure plug-in (kivo_TexCustomBitmap_faults): every request
// that the plug-in's code makes to malloc or realloc is counted, and the one whose number is
// failAt answers null, as the runtime does when the heap is exhausted. The test program
// defines the object and exports it; the plug-in finds it by name when it first allocates.
#pragma once

#include <atomic>

struct AllocationFaults {
    // Requests counted so far.
    std::atomic<long> calls{0};
    // The number of the request that fails (1 for the next one after calls = 0); 0 for none.
    std::atomic<long> failAt{0};
};

extern "C" AllocationFaults tcbAllocationFaults;
