// Large pages for large buffers through madvise (transparent huge pages),
// and pages made present ahead of the writes (MADV_POPULATE_WRITE).
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "base/memory_hint.h"

namespace qn::detail {

void hint_large_block(void* p, size_t n) noexcept {
    if (n < LARGE_BLOCK) {
        return;
    }
    // madvise takes whole pages: advise the 2 MiB-aligned middle of the block.
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const uintptr_t last = (begin + n) & ~(huge - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

void populate_for_writing(void* p, size_t n) noexcept {
    // A kernel without the call (before Linux 5.14) refuses it once; the
    // pages then fault in as they are touched, as they would anyway.
    static std::atomic<bool> refused{false};
    if (refused.load(std::memory_order_relaxed)) {
        return;
    }
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = (begin + n) & ~(page - 1);
    if (last <= first) {
        return;
    }
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL) {
        refused.store(true, std::memory_order_relaxed);
    }
}

}  // namespace qn::detail
