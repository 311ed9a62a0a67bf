#include "host/lib/allocator.h"

#include <mimalloc.h>

#include <cstddef>

namespace orvane {

void ReserveAllocatorMemory() {
  constexpr size_t kReserved = size_t{512} << 20;
  // Committed in mimalloc's sense (mapped read-write) but untouched: no resident cost.
  (void)mi_reserve_os_memory(kReserved, /*commit=*/true, /*allow_large=*/false);
}

}  // namespace orvane
