// Gate and pre_download answers come from the network: the readers must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/gate_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dlc;
  std::vector<std::string> pre_download;
  std::string error;
  flow::ParseDlcAddr(body, &dlc, &pre_download, &error, true);
  flow::ParsePreDownloadAnswer(body, &pre_download);
  return 0;
}
