// Hand-made patches: bodies from explicit triples and blocks, in their container.
#pragma once

#include <string>
#include <vector>

#include "version/patch_container.h"
#include "version/patch_format.h"

namespace testing_support {

// One control entry: x bytes of old plus difference, then y extra bytes, then a move of the old
// position by z.
struct Triple {
  int64_t x, y, z;
};

// Eight bytes, encoded the way the patch format writes a number.
inline std::string Number(int64_t value) {
  std::string bytes(8, '\0');
  version::WritePatchNumber(value, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// After the magic, the header holds the control length in bytes (24 per triple), the difference
// length and the new length; the extra block is not measured and is simply whatever follows.
inline std::string Body(const std::vector<Triple>& triples, const std::string& difference,
                        const std::string& extra, int64_t new_length) {
  std::string control;
  for (const Triple& t : triples) control += Number(t.x) + Number(t.y) + Number(t.z);
  return std::string("BSDIFN40", 8) + Number(static_cast<int64_t>(control.size())) +
         Number(static_cast<int64_t>(difference.size())) + Number(new_length) + control +
         difference + extra;
}

// level is passed to MakePatchContainer; 0 gives stored blocks.
inline std::string Container(const std::string& body, int level = 6) {
  std::string out;
  version::MakePatchContainer(body, level, &out);
  return out;
}

}  // namespace testing_support
