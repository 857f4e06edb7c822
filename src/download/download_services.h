// The download engine's parts, made together in the order they depend on each other: the shared
// transport (configuration, TLS, caches, the blocking perform), the trace log, the transfer engine
// and the request client. One owner (the launcher object, or a test's model) holds them; the
// worker starts and stops them.
#pragma once

#include "download/download_manager.h"
#include "download/request_client.h"
#include "download/trace_log.h"
#include "download/transport.h"

namespace download {

struct DownloadServices {
  Transport transport;
  TraceLog trace;
  DownloadManager transfers{transport, trace};
  RequestClient requests{transport};
};

}  // namespace download
