/*
 * Turns strace text into wineserver requests, and those into figures per tick. Small readers cut
 * what they recognise off the front of a string_view, and a line that fails at any step is dropped
 * whole. The requests keep the trace's order, which the later stages depend on: learning the codes
 * and counting the ticks both work from the sequence of the main thread's requests. The codes have
 * to be learnt from an idle program's trace before ticks can be counted with them. A stage that
 * can't give an answer returns an empty optional, and learning and counting put the reason in
 * `why`.
 */
#include "exact/server_requests.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tolvera::bench {
namespace {

// Reads a decimal number at the start of `text` and moves past it.
std::optional<long long> TakeNumber(std::string_view& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no leading spaces, so callers must stand exactly on the number. On failure,
    // overflow included, `text` is not moved.
    if (error != std::errc{}) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Moves `text` only on a match, so a caller can try one prefix and then another. substr clamps to
// the text's end, so a text shorter than the prefix simply fails to match.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

void SkipSpaces(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
}

// Lower case only, which is how strace prints its escapes; -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A string as strace -xx -s 4 prints it, "\x72\x00\x00\x00" and "..." when cut: its first
// four bytes, little endian.
std::optional<std::uint32_t> TakeCode(std::string_view& text) {
    if (!TakePrefix(text, "\"")) {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    for (int byte = 0; byte < 4; ++byte) {
        // One byte takes four characters, so this size check also covers the two digits read after
        // the prefix is gone.
        if (text.size() < 4 || !TakePrefix(text, "\\x")) {
            return std::nullopt;
        }
        const int high = HexDigit(text[0]);
        const int low = HexDigit(text[1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first byte printed is the lowest: "\x72\x01\x00\x00" gives 0x72 + (0x01 << 8) =
        // 0x172.
        code |= static_cast<std::uint32_t>(high * 16 + low) << (8 * byte);
        text.remove_prefix(2);
    }
    // Bytes after the fourth are skipped up to the closing quote. With -xx every byte of the
    // string is escaped, so the next quote can only be the closing one.
    const std::size_t close = text.find('"');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(close + 1);
    TakePrefix(text, "...");
    return code;
}

// One line: "TID write(FD, "...", LEN..." or "TID writev(FD, [{iov_base="...", iov_len=LEN},
// ...". The fixed part's length is the write's length or the first buffer's.
std::optional<ServerRequest> ParseLine(std::string_view line, const std::set<int>& pipes) {
    const auto thread = TakeNumber(line);
    if (!thread) {
        return std::nullopt;
    }
    SkipSpaces(line);
    // Remembers which call it was, because the buffer's opening and the text before the length
    // differ between the two forms.
    const bool vector = TakePrefix(line, "writev(");
    if (!vector && !TakePrefix(line, "write(")) {
        return std::nullopt;
    }
    const auto fd = TakeNumber(line);
    if (!fd || !pipes.contains(static_cast<int>(*fd)) || !TakePrefix(line, ", ")) {
        return std::nullopt;
    }
    if (vector && !TakePrefix(line, "[{iov_base=")) {
        return std::nullopt;
    }
    const auto code = TakeCode(line);
    if (!code || !TakePrefix(line, vector ? ", iov_len=" : ", ")) {
        return std::nullopt;
    }
    const auto length = TakeNumber(line);
    // A write to a pipe with any other length is no request, even if its first bytes look like a
    // code.
    if (!length || *length != kRequestHeaderBytes) {
        return std::nullopt;
    }
    return ServerRequest{static_cast<int>(*thread), *code};
}

std::vector<std::uint32_t> CodesOf(const std::vector<ServerRequest>& requests, int thread) {
    std::vector<std::uint32_t> codes;
    for (const ServerRequest& request : requests) {
        if (request.thread == thread) {
            codes.push_back(request.code);
        }
    }
    return codes;
}

std::string Hex(std::uint32_t code) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Digits come out lowest first and are put in at the front: 114 gives 2, then 7, so "0x72".
    // The do-while makes zero print as "0x0" rather than a bare "0x".
    do {
        text.insert(text.begin(), kDigits[code % 16]);
        code /= 16;
    } while (code != 0);
    return "0x" + text;
}

}  // namespace

std::set<int> ParsePipes(std::string_view listing) {
    std::set<int> pipes;
    while (!listing.empty()) {
        // find gives npos when the last line has no newline; the min turns that into the rest of
        // the text. The second min keeps the step past the newline from running off the end.
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        std::string_view line = listing.substr(0, end);
        listing.remove_prefix(std::min(end + 1, listing.size()));
        const auto fd = TakeNumber(line);
        SkipSpaces(line);
        if (fd && TakePrefix(line, "pipe:")) {
            pipes.insert(static_cast<int>(*fd));
        }
    }
    return pipes;
}

std::vector<ServerRequest> ParseServerRequests(std::string_view trace, const std::set<int>& pipes) {
    std::vector<ServerRequest> requests;
    while (!trace.empty()) {
        const std::size_t end = std::min(trace.find('\n'), trace.size());
        if (const auto request = ParseLine(trace.substr(0, end), pipes)) {
            requests.push_back(*request);
        }
        trace.remove_prefix(std::min(end + 1, trace.size()));
    }
    return requests;
}

std::optional<RequestCodes> LearnCodes(const std::vector<ServerRequest>& requests, int main_thread,
                                       std::string& why) {
    const std::vector<std::uint32_t> codes = CodesOf(requests, main_thread);
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t code : codes) {
        ++counts[code];
    }
    if (counts.size() != 2) {
        why = "the idle program's main thread sent " + std::to_string(counts.size()) +
              " kinds of request, not 2";
        return std::nullopt;
    }
    // The pair holds copies of the map's two entries and lives as long as the names bound to it.
    const auto& [a, b] = std::pair(*counts.begin(), *std::next(counts.begin()));
    // The code seen twice a tick is get_message.
    const RequestCodes learnt =
        a.second > b.second ? RequestCodes{a.first, b.first} : RequestCodes{b.first, a.first};
    // Between two selects: at least the tick's get_message and the one that found nothing.
    int since_select = -1;
    for (const std::uint32_t code : codes) {
        if (code != learnt.select) {
            since_select = since_select < 0 ? since_select : since_select + 1;
        } else if (since_select >= 0 && since_select < 2) {
            why = "the idle program's main thread sent a select after " +
                  std::to_string(since_select) + " get_message requests";
            return std::nullopt;
        } else {
            since_select = 0;
        }
    }
    // With a single select no gap between two selects was ever checked, so the rule above would
    // have passed untested.
    if (counts[learnt.select] < 2) {
        why = "the idle program's trace holds fewer than 2 selects";
        return std::nullopt;
    }
    // `why` is filled on success too, with the codes that were learnt.
    why = "get_message " + Hex(learnt.get_message) + ", select " + Hex(learnt.select);
    return learnt;
}

// A wait costs two requests, the get_message that finds nothing and the select. They are taken
// out, and one wait is put back for each tick: 4 ticks with 3 waits and 18 requests give (18 - 6)
// / 4 + 2 = 5.
double TickCount::PerTick() const {
    return ticks == 0 ? 0.0
                      : static_cast<double>(requests - 2 * waits) / static_cast<double>(ticks) + 2;
}

namespace {

// A program whose tick takes longer than its timer's period never waits: every tick begins
// with the get_message that finds the next timer message at once. A get_message that the
// main thread's next request, a select, shows to have found nothing begins a wait instead.
std::optional<TickCount> CountBackToBackTicks(const std::vector<ServerRequest>& requests,
                                              int main_thread, const RequestCodes& codes,
                                              const std::vector<bool>& wait_ends,
                                              std::string& why) {
    std::vector<std::size_t> starts;
    // The main thread's latest get_message, held until that thread's next request shows whether it
    // found anything. One that ends the trace stays undecided and starts no tick.
    std::optional<std::size_t> message;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].thread != main_thread) {
            continue;
        }
        if (message && requests[i].code != codes.select) {
            starts.push_back(*message);
        }
        message = requests[i].code == codes.get_message ? std::optional(i) : std::nullopt;
    }
    // Three starts bound two whole ticks; what lies before the first start and after the last is
    // left out.
    if (starts.size() < 3) {
        why =
            "fewer than 2 waits of the main thread in the trace, and fewer than 2 ticks back "
            "to back";
        return std::nullopt;
    }
    TickCount count;
    count.fewest = -1;
    for (std::size_t tick = 0; tick + 1 < starts.size(); ++tick) {
        int tick_requests = 0;
        int tick_waits = 0;
        for (std::size_t i = starts[tick]; i < starts[tick + 1]; ++i) {
            ++tick_requests;
            if (requests[i].thread != main_thread) {
                ++count.other_threads;
            }
            tick_waits += wait_ends[i] ? 1 : 0;
        }
        ++count.ticks;
        count.requests += tick_requests;
        count.waits += tick_waits;
        // As a tick with a wait of its own would make them.
        const int with_wait = tick_requests + 2 * (1 - tick_waits);
        count.fewest = count.fewest < 0 ? with_wait : std::min(count.fewest, with_wait);
        count.most = std::max(count.most, with_wait);
    }
    return count;
}

}  // namespace

std::optional<TickCount> CountTicks(const std::vector<ServerRequest>& requests, int main_thread,
                                    const RequestCodes& codes, std::string& why) {
    // Where each wait of the main thread ends: at a select whose next request is a get_message.
    std::vector<bool> wait_ends(requests.size(), false);
    std::optional<std::size_t> select;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].thread != main_thread) {
            continue;
        }
        // Requests of other threads in between were skipped, so this is the main thread's next
        // one.
        if (select && requests[i].code == codes.get_message) {
            wait_ends[*select] = true;
        }
        select = requests[i].code == codes.select ? std::optional(i) : std::nullopt;
    }
    const auto first = std::find(wait_ends.begin(), wait_ends.end(), true);
    const auto last = std::find(wait_ends.rbegin(), wait_ends.rend(), true);
    // last.base() is one past the last wait's end. The empty case is tested first, since stepping
    // back from the beginning would not be valid.
    if (first == wait_ends.end() || std::prev(last.base()) == first) {
        return CountBackToBackTicks(requests, main_thread, codes, wait_ends, why);
    }
    TickCount count;
    count.fewest = -1;
    int span_requests = 0;
    int span_messages = 0;
    const std::size_t end = static_cast<std::size_t>(last.base() - wait_ends.begin());
    // Starts after the first wait's closing select and runs through the last one's, so each span
    // holds its own closing select.
    for (std::size_t i = static_cast<std::size_t>(first - wait_ends.begin()) + 1; i < end; ++i) {
        ++count.requests;
        ++span_requests;
        if (requests[i].thread != main_thread) {
            ++count.other_threads;
        } else if (requests[i].code == codes.get_message) {
            ++span_messages;
        }
        if (!wait_ends[i]) {
            continue;
        }
        ++count.waits;
        // One get_message of the span found nothing and began the wait; the others each found a
        // tick. The main thread's first request after a wait's end is a get_message, so this is
        // never negative. Three get_messages make two ticks.
        count.ticks += span_messages - 1;
        // Only spans of exactly one tick can be compared with each other; a span of two ticks
        // would distort the extremes.
        if (span_messages == 2) {
            count.fewest = count.fewest < 0 ? span_requests : std::min(count.fewest, span_requests);
            count.most = std::max(count.most, span_requests);
        }
        span_requests = 0;
        span_messages = 0;
    }
    // Without a span of one tick both extremes end at 0, not at the -1 that stands for unset.
    count.fewest = std::max(count.fewest, 0);
    // Where the waits are few and close together they bound only a part of the trace; ticks
    // counted back to back between them cover more of it.
    if (count.requests * 2 < static_cast<int>(requests.size())) {
        // A separate reason, so that a failed second attempt doesn't leave a message in `why`
        // beside a good result.
        std::string back_to_back_why;
        const std::optional<TickCount> back_to_back =
            CountBackToBackTicks(requests, main_thread, codes, wait_ends, back_to_back_why);
        if (back_to_back && back_to_back->requests > count.requests) {
            return back_to_back;
        }
    }
    if (count.ticks <= 0) {
        why = "no tick between the first and the last wait of the main thread";
        return std::nullopt;
    }
    return count;
}

}  // namespace tolvera::bench
