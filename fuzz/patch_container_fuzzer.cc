// The patch container and header checks over arbitrary bytes: lying length fields, truncated
// or corrupt zlib streams must end in a failure status, never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "version/patch_container.h"
#include "version/patch_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  version::PatchBody body;
  const int status = version::ParsePatchContainer(
      std::string_view(reinterpret_cast<const char*>(data), size), &body);
  if (status == version::kContainerOk) {
    version::PatchHeader header;
    version::ReadPatchHeader(body.data.get(), body.size, &header);
    // Every byte of the declared body must be initialised (MSan/ASan see uses of the rest).
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < body.size; ++i) sink = sink ^ body.data[i];
  }
  return 0;
}
