// Wine server round trips counted exactly, from a trace of one Wine process:
//   strace -f -p PID -e trace=write,writev -s 4 -xx -o FILE
// Each thread of a Wine process sends its requests to the wineserver down a pipe of its own,
// one write (or writev, when the request carries data) a request, whose first buffer is the
// request's fixed part of 64 bytes and begins with the request code, little endian. The codes
// are numbered in the order of Wine's protocol, which changes between Wine versions, so they
// are learnt from a program whose tick is known rather than written down here.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvera::bench {

// The size of a request's fixed part in every Wine version this was tried with.
inline constexpr int kRequestHeaderBytes = 64;

struct ServerRequest {
    int thread = 0;
    std::uint32_t code = 0;
    friend bool operator==(const ServerRequest&, const ServerRequest&) = default;
};

// The file descriptors that are pipes, from lines "FD TARGET" as `readlink /proc/PID/fd/FD`
// gives them ("5 pipe:[1546598]").
std::set<int> ParsePipes(std::string_view listing);

// The requests among the trace's lines, in their order: the writes and writevs to one of
// `pipes` whose first buffer is a request's fixed part. Other writes (the X server's socket,
// a log file), the ends of interrupted calls and strace's own notes are passed by.
std::vector<ServerRequest> ParseServerRequests(std::string_view trace, const std::set<int>& pipes);

struct RequestCodes {
    std::uint32_t get_message = 0;
    std::uint32_t select = 0;
};

// From a trace of a program whose main thread does nothing but wait for its timer: each tick
// is a get_message that finds the timer message, one that finds nothing and the select that
// waits; when the next tick is already due the pair is left out. So the main thread sends
// exactly two codes, each select after at least two get_messages; empty, with the reason in
// `why`, when the trace shows anything else.
std::optional<RequestCodes> LearnCodes(const std::vector<ServerRequest>& requests, int main_thread,
                                       std::string& why);

// The requests of whole ticks of a program on a 10 ms timer, from the end of one of its main
// thread's waits to the end of its last one. A wait ends with a select that the get_message
// of the next timer message follows; the main thread also selects while it waits for another
// thread's answer to a message it sent, but then asks for the reply next. Each tick's wait
// begins with a get_message that finds nothing; where the next tick was already due the wait
// is left out and two ticks run back to back. So the ticks are the get_messages less the
// waits.
struct TickCount {
    int ticks = 0;
    int waits = 0;
    int requests = 0;       // of every thread
    int other_threads = 0;  // of threads other than the main one, among `requests`
    int fewest = 0;         // the fewest and the most requests from one wait's end to the
    int most = 0;           // next where one tick lies between them
    // The requests of a tick with a wait of its own: (requests - 2 waits) / ticks + 2.
    double PerTick() const;
    // Every tick with a wait of its own made the same number of requests.
    bool Uniform() const { return fewest == most; }
};

// A trace with fewer than two waits of the main thread is of a program whose ticks run back to
// back; its ticks are counted from one get_message that finds a message to the next instead.
// Empty, with the reason in `why`, when the trace holds no whole tick either way.
std::optional<TickCount> CountTicks(const std::vector<ServerRequest>& requests, int main_thread,
                                    const RequestCodes& codes, std::string& why);

}  // namespace tolvera::bench
