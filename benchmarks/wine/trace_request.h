// The Wine server requests of a Unix process, traced from the Linux side: the driver runs under
// Wine and cannot start strace, so it asks scripts/bench.sh through a folder that both see. It
// leaves NAME.ready there, holding "PID MS"; the script attaches
//   strace -f -p PID -e trace=write,writev -s 4 -xx -o NAME.trace
// for MS milliseconds, writes the process's file descriptors to NAME.fds ("FD TARGET" a line)
// and strace's own messages to NAME.log, and then leaves NAME.done.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "exact/server_requests.h"

namespace tolvera::bench {

// The requests of process `pid` over `span_ms`; empty, with the reason in `why`, when the
// script did not answer or strace saw none.
std::optional<std::vector<ServerRequest>> TraceRequests(const std::wstring& folder,
                                                        const std::string& name, int pid,
                                                        DWORD span_ms, std::string& why);

}  // namespace tolvera::bench
