/*
 * Builds this machine's identifier from the computer name, the CPUID sum and the checksums of at
 * most two adapters, and computes it once per process.
 */
#include "model/device_id.h"

#include <algorithm>

#include "platform/platform.h"

namespace model {

uint16_t AdapterChecksum(const std::vector<uint8_t>& address) {
  uint32_t sum = 0;
  for (size_t i = 0; i < address.size(); ++i) {
    // Even bytes add as they are and odd bytes shift up by 8; for {0x12, 0x34, 0x56} the sum is
    // 0x12 + 0x3400 + 0x56 = 0x3468.
    sum += (i % 2 == 0) ? address[i] : static_cast<uint32_t>(address[i]) << 8;
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

std::string ComposeDeviceId(const std::string& computer_name, uint32_t cpuid_sum,
                            const std::vector<std::vector<uint8_t>>& adapters) {
  std::string id = computer_name + std::to_string(cpuid_sum);
  if (!adapters.empty()) {
    uint32_t number = AdapterChecksum(adapters[0]);
    if (adapters.size() > 1) {
      uint32_t a = number;
      uint32_t b = AdapterChecksum(adapters[1]);
      // The smaller checksum goes into the upper half, so the adapter order does not change the
      // id: 0x3468 and 0x0102 give 0x01023468 either way. Adapters past the second are ignored.
      number = (std::min(a, b) << 16) | std::max(a, b);
    }
    id += std::to_string(number);
  }
  if (id.size() > 259) id.resize(259);
  return id;
}

const std::string& DeviceId() {
  // A function-local static is initialised once, even when several threads call first at the same
  // time.
  static const std::string id = ComposeDeviceId(platform::ComputerName(), platform::CpuidLeaf0Sum(),
                                                platform::AdapterAddresses());
  return id;
}

}  // namespace model
