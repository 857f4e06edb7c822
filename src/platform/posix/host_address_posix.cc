#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "platform/platform.h"

namespace platform {

// The addresses of the machine's own interfaces stand in for a look-up of its host name: the
// same answer without asking a name server.
std::string HostIpv4Address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string text;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    auto* address = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
    char buffer[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof(buffer))) {
      text = buffer;
      break;
    }
  }
  ::freeifaddrs(list);
  return text;
}

}  // namespace platform
