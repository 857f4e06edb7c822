// The patch container and header checks over arbitrary bytes: lying length fields, truncated
// or corrupt zlib streams must end in a failure status, never a read outside the input; an
// accepted container yields exactly the declared body, and an accepted header only lengths that
// are not negative.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/compiler.h"
#include "version/patch_container.h"
#include "version/patch_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  version::PatchBody body;
  const int status = version::ParsePatchContainer(
      std::string_view(reinterpret_cast<const char*>(data), size), &body);
  if (status != version::kContainerOk && status > 0) LAUNCHER_TRAP();
  if (status == version::kContainerOk) {
    if (size < 8) LAUNCHER_TRAP();
    const uint32_t declared = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                              static_cast<uint32_t>(data[2]) << 16 |
                              static_cast<uint32_t>(data[3]) << 24;
    if (body.size != declared) LAUNCHER_TRAP();
    version::PatchHeader header;
    if (version::ReadPatchHeader(body.data.get(), body.size, &header) ==
            version::HeaderCheck::kOk &&
        (body.size < 32 || header.control_length < 0 || header.difference_length < 0 ||
         header.new_length < 0)) {
      LAUNCHER_TRAP();
    }
    // Every byte of the declared body must be initialised (MSan/ASan see uses of the rest).
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < body.size; ++i) sink = sink ^ body.data[i];
  }
  return 0;
}
