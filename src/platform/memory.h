// Large working buffers (patch bodies, whole files): 2 MiB aligned and backed by huge pages
// where the system allows. Touching a fresh buffer page by page can cost more than the work
// done in it; huge pages take one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct LargeBufferDeleter {
  void operator()(uint8_t* data) const;
};
using LargeBuffer = std::unique_ptr<uint8_t[], LargeBufferDeleter>;

// Uninitialised; null when the memory cannot be had.
LargeBuffer AllocateLargeBuffer(size_t size);

}  // namespace platform
