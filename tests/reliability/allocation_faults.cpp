// Linked into the allocation-failure plug-in only: the plug-in's own malloc and realloc. The
// plug-in's version script keeps both local, so they serve the plug-in's code alone (its
// operator new, its result tables, aligned blocks and character buffers) and never the host.
// Each request is counted in the test program's tcbAllocationFaults; the one it names answers
// null, and every other goes on to the process's allocator.
#include "tests/reliability/allocation_faults.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

using MallocFunction = void* (*)(std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);

struct Process {
    MallocFunction malloc;
    ReallocFunction realloc;
    AllocationFaults* faults;
};

// The process's allocator is the one the dynamic symbol table offers: these local
// definitions are not in it.
const Process& process() {
    static const Process found{
        reinterpret_cast<MallocFunction>(::dlsym(RTLD_DEFAULT, "malloc")),
        reinterpret_cast<ReallocFunction>(::dlsym(RTLD_DEFAULT, "realloc")),
        static_cast<AllocationFaults*>(::dlsym(RTLD_DEFAULT, "tcbAllocationFaults"))};
    if (!found.malloc || !found.realloc) std::abort();
    return found;
}

bool failsNow() {
    AllocationFaults* faults = process().faults;
    if (!faults) return false;
    const long number = faults->calls.fetch_add(1) + 1;
    return number == faults->failAt.load();
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    if (failsNow()) return nullptr;
    return process().malloc(size);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept {
    if (failsNow()) return nullptr;
    return process().realloc(block, size);
}
