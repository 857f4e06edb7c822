#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

namespace platform {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void LargeBufferDeleter::operator()(uint8_t* data) const {
  std::free(data);
}

LargeBuffer AllocateLargeBuffer(size_t size) {
  if (size < kHugePage) return LargeBuffer(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
  size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
  void* data = std::aligned_alloc(kHugePage, rounded);
  if (!data) return nullptr;
  // Only advice: without transparent huge pages the buffer still works with small pages.
  ::madvise(data, rounded, MADV_HUGEPAGE);
  return LargeBuffer(static_cast<uint8_t*>(data));
}

}  // namespace platform
