/*
 * Hands a trace request to a script as a small file in a shared folder, then blocks the calling
 * thread until the answer marker appears or time runs out. The descriptor listing is parsed before
 * the trace, since its pipes are an input to parsing the trace. Each failure fills the reason and
 * returns no value.
 */
#include "wine/trace_request.h"

#include <cstdio>

#include "common/process.h"
#include "wine/linux_proc.h"

namespace tolvera::bench {
namespace {

// Time for strace to attach to every thread and to detach again.
constexpr DWORD kTraceSlackMs = 20000;

bool WriteText(const std::wstring& path, const std::string& text) {
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // flushes buffered bytes, so its failure counts too.
    return std::fclose(file) == 0 && written;
}

}  // namespace

std::optional<std::vector<ServerRequest>> TraceRequests(const std::wstring& folder,
                                                        const std::string& name, int pid,
                                                        DWORD span_ms, std::string& why) {
    const std::wstring base = folder + L"\\" + wine::Widen(name.c_str());
    const std::wstring ready = base + L".ready";
    // Renamed into place, so that the script never reads half a request.
    if (!WriteText(ready + L".part", std::to_string(pid) + " " + std::to_string(span_ms) + "\n") ||
        !MoveFileExW((ready + L".part").c_str(), ready.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        why = "cannot leave a trace request in " + wine::Narrow(folder);
        return std::nullopt;
    }
    const std::wstring done = base + L".done";
    // The slack comes on top of the span: a 5000 ms trace is waited for up to 25000 ms.
    if (!wine::WaitUntil(
            [&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; },
            span_ms + kTraceSlackMs)) {
        why = "scripts/bench.sh did not answer the trace request " + name;
        return std::nullopt;
    }
    const auto trace = ReadWhole(base + L".trace");
    const auto fds = ReadWhole(base + L".fds");
    if (!trace || !fds) {
        why = "the trace " + name + " is missing";
        return std::nullopt;
    }
    // A trace file that exists but yields no requests passes the check above and is caught below.
    std::vector<ServerRequest> requests = ParseServerRequests(*trace, ParsePipes(*fds));
    if (requests.empty()) {
        why = "strace saw no request in " + name + " (see its .log)";
        return std::nullopt;
    }
    return requests;
}

}  // namespace tolvera::bench
