// The device identifier: sent as `udid` to the gate and as `pc_id` in the reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

// Computer name, CPUID signature sum and adapter number, without separators. `adapters` empty
// contributes nothing, like an unreadable list.
std::string ComposeDeviceId(const std::string& computer_name, uint32_t cpuid_sum,
                            const std::vector<std::vector<uint8_t>>& adapters);
// 16-bit sum of a hardware address read as little-endian 16-bit words.
uint16_t AdapterChecksum(const std::vector<uint8_t>& address);
// This machine's identifier, computed once per process (at most 259 characters); any thread.
const std::string& DeviceId();

}  // namespace model
