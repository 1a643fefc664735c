// Windows commits large allocations without a per-page cost worth a hint.
#include "base/memory_hint.h"

namespace qn::detail {

void hint_large_block(void*, size_t) noexcept {}

void populate_for_writing(void*, size_t) noexcept {}

}  // namespace qn::detail
