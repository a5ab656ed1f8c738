// The counting of Wine server round trips from strace's lines, on traces made up in the form
// strace -f -e trace=write,writev -s 4 -xx -o gives them.
#include "exact/server_requests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "case_name.h"

namespace tolvera::bench {
namespace {

constexpr int kMain = 4100;
constexpr int kWorker = 4102;
constexpr int kMainPipe = 5;
constexpr int kWorkerPipe = 9;
constexpr int kXSocket = 13;
const std::set<int> kPipes{kMainPipe, kWorkerPipe};

constexpr std::uint32_t kGet = 0x72;
constexpr std::uint32_t kSelect = 0x1c;
constexpr std::uint32_t kRect = 0x8e;
constexpr std::uint32_t kText = 0x93;
constexpr std::uint32_t kWide = 0x1a2;
constexpr std::uint32_t kSend = 0x6f;
constexpr std::uint32_t kMask = 0x6c;
constexpr std::uint32_t kReply = 0x75;

std::string Bytes(std::uint32_t code) {
    char text[32];
    std::snprintf(text, sizeof(text), "\"\\x%02x\\x%02x\\x%02x\\x%02x\"...", code & 0xff,
                  (code >> 8) & 0xff, (code >> 16) & 0xff, code >> 24);
    return text;
}

// A request as strace prints it: a write, or a writev for a request that carries data.
std::string Request(int thread, std::uint32_t code, bool data = false, int fd = kMainPipe,
                    int length = kRequestHeaderBytes) {
    const std::string head = std::to_string(thread) + " ";
    if (!data) {
        return head + "write(" + std::to_string(fd) + ", " + Bytes(code) + ", " +
               std::to_string(length) + ") = " + std::to_string(length) + "\n";
    }
    return head + "writev(" + std::to_string(fd) + ", [{iov_base=" + Bytes(code) +
           ", iov_len=" + std::to_string(length) + "}, {iov_base=\"\\x00\\x00\\x00\\x00\"..., " +
           "iov_len=40}], 2) = " + std::to_string(length + 40) + "\n";
}

// The main thread's requests, in order.
std::string MainThread(const std::vector<std::uint32_t>& codes) {
    std::string trace;
    for (const std::uint32_t code : codes) {
        trace += Request(kMain, code, code == kSelect);
    }
    return trace;
}

// Appends `part` to `codes`, `times` over.
void Append(std::vector<std::uint32_t>& codes, const std::vector<std::uint32_t>& part,
            int times = 1) {
    for (int i = 0; i < times; ++i) {
        codes.insert(codes.end(), part.begin(), part.end());
    }
}

std::vector<ServerRequest> Parse(const std::string& trace) {
    return ParseServerRequests(trace, kPipes);
}

TEST(ServerTrace, PipesAreTheListingsPipesOnly) {
    EXPECT_EQ(ParsePipes("0 /dev/null\n5 pipe:[1546598]\n13 socket:[1547726]\n"
                         "251 pipe:[1546549]\n3 /tmp/run\n9 pipe:[77]"),
              (std::set<int>{5, 9, 251}));
}

TEST(ServerTrace, RequestsAreTheFixedPartsWrittenToAPipe) {
    const std::string trace =
        Request(kMain, kGet) + Request(kMain, kSelect, true) +
        // Xlib's writes to the X server's socket, and a short write to a pipe
        Request(kMain, kRect, false, kXSocket) + Request(kMain, kRect, true, kXSocket) +
        Request(kMain, kRect, false, kMainPipe, 8) +
        // another thread's request that the main thread interrupts, and its end
        std::to_string(kWorker) + " write(" + std::to_string(kWorkerPipe) + ", " + Bytes(kWide) +
        ", 64 <unfinished ...>\n" + Request(kMain, kText) + std::to_string(kWorker) +
        " <... write resumed>) = 64\n" + std::to_string(kWorker) +
        " --- SIGUSR1 {si_signo=SIGUSR1} ---\n" + std::to_string(kWorker) +
        " +++ exited with 0 +++\n";
    EXPECT_EQ(Parse(trace),
              (std::vector<ServerRequest>{
                  {kMain, kGet}, {kMain, kSelect}, {kWorker, kWide}, {kMain, kText}}));
}

struct LearnCase {
    const char* name;
    std::vector<std::uint32_t> main;
    bool learnt;
};

using tolvera::PrintTo;

class LearnCodesFrom : public ::testing::TestWithParam<LearnCase> {};

TEST_P(LearnCodesFrom, IdleProgramsTrace) {
    const LearnCase& c = GetParam();
    // Another thread's requests never confuse the main thread's.
    const std::string trace = MainThread(c.main) + Request(kWorker, kRect, false, kWorkerPipe);
    std::string why;
    const auto codes = LearnCodes(Parse(trace), kMain, why);
    ASSERT_EQ(codes.has_value(), c.learnt) << why;
    if (codes) {
        EXPECT_EQ(codes->get_message, kGet);
        EXPECT_EQ(codes->select, kSelect);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ServerTrace, LearnCodesFrom,
    ::testing::Values(
        // begun inside a wait; two ticks once back to back
        LearnCase{"TicksWithWaits",
                  {kGet, kSelect, kGet, kGet, kSelect, kGet, kGet, kGet, kSelect, kGet},
                  true},
        LearnCase{"AThirdKindOfRequest", {kGet, kGet, kSelect, kGet, kRect, kGet, kSelect}, false},
        LearnCase{"ASelectAfterOneGetMessage", {kGet, kGet, kSelect, kGet, kSelect, kGet}, false},
        LearnCase{"OneSelect", {kGet, kGet, kSelect, kGet, kGet}, false}),
    CaseName{});

const RequestCodes kCodes{kGet, kSelect};

std::optional<TickCount> Count(const std::string& trace, std::string& why) {
    return CountTicks(Parse(trace), kMain, kCodes, why);
}

TEST(ServerTrace, CountsWholeTicksFromSelectToSelect) {
    // A tick: its timer message, three requests of its own, and the wait's pair. The trace
    // begins and ends inside a tick, and two ticks once ran back to back.
    const std::vector<std::uint32_t> tick{kGet, kRect, kText, kRect, kGet, kSelect};
    std::vector<std::uint32_t> main{kText, kRect, kGet, kSelect};
    Append(main, tick);
    Append(main, {kGet, kRect, kText, kRect});
    Append(main, tick, 2);
    Append(main, {kGet, kRect});
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 4);
    EXPECT_EQ(count->waits, 3);
    EXPECT_EQ(count->requests, 6 + 10 + 6);
    EXPECT_EQ(count->PerTick(), 6.0);
    EXPECT_TRUE(count->Uniform());
    EXPECT_EQ(count->fewest, 6);
}

TEST(ServerTrace, OtherThreadsRequestsCountAsTheProgramsOwn) {
    const std::string tick = MainThread({kGet, kRect, kGet, kSelect});
    const std::string worker = Request(kWorker, kWide, false, kWorkerPipe);
    const std::string trace =
        MainThread({kSelect}) + tick + worker + tick + worker + tick + MainThread({kGet});
    std::string why;
    const auto count = Count(trace, why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 3);
    EXPECT_EQ(count->other_threads, 2);
    EXPECT_DOUBLE_EQ(count->PerTick(), 4.0 + 2.0 / 3.0);
    EXPECT_FALSE(count->Uniform());
    EXPECT_EQ(count->fewest, 4);
    EXPECT_EQ(count->most, 5);
}

// A message sent to another thread's window waits for the answer with a select of its own,
// after which the reply is asked for, not a message.
TEST(ServerTrace, AWaitForASentMessagesReplyIsPartOfTheTick) {
    const std::vector<std::uint32_t> waited{kGet,  kRect,  kSend, kMask,  kSelect,
                                            kMask, kReply, kGet,  kSelect};
    const std::vector<std::uint32_t> answered{kGet, kRect, kSend, kMask, kReply, kGet, kSelect};
    std::vector<std::uint32_t> main{kSelect};
    Append(main, waited);
    Append(main, answered);
    Append(main, waited);
    main.push_back(kGet);
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 3);
    EXPECT_EQ(count->waits, 3);
    EXPECT_DOUBLE_EQ(count->PerTick(), (9.0 + 7.0 + 9.0) / 3.0);
    EXPECT_EQ(count->fewest, 7);
    EXPECT_EQ(count->most, 9);
}

// A wait that sets the queue's mask before its select, as MsgWaitForMultipleObjects after
// PeekMessage does.
TEST(ServerTrace, AWaitMayBeginWithOtherRequests) {
    const std::vector<std::uint32_t> tick{kGet, kGet, kRect, kText, kMask, kSelect};
    std::vector<std::uint32_t> main{kMask, kSelect};
    Append(main, tick, 4);
    main.push_back(kGet);
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 4);
    EXPECT_EQ(count->PerTick(), 6.0);
    EXPECT_TRUE(count->Uniform());
}

// A tick longer than the timer's period finds the next timer message there at once, so the
// main thread never waits for it; the ticks run from timer message to timer message. This one
// waits only for the answer to a message it sent.
const std::vector<std::uint32_t> kLongTick{kGet, kRect, kSend, kMask, kSelect, kMask, kReply};
// A tick short enough to wait for the next timer message.
const std::vector<std::uint32_t> kWaitingTick{kGet, kRect, kGet, kSelect};

TEST(ServerTrace, TicksBackToBackRunFromTimerMessageToTimerMessage) {
    std::vector<std::uint32_t> main{kRect, kReply};
    Append(main, kLongTick, 3);
    Append(main, {kGet, kRect});
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 3);
    EXPECT_EQ(count->waits, 0);
    EXPECT_EQ(count->requests, 21);
    // As with a wait of its own, the figure of the ticks that wait.
    EXPECT_EQ(count->PerTick(), 9.0);
    EXPECT_TRUE(count->Uniform());
}

TEST(ServerTrace, AWaitAmongTicksBackToBackIsCountedOnce) {
    std::vector<std::uint32_t> main;
    Append(main, kLongTick, 2);
    Append(main, kWaitingTick);
    Append(main, kLongTick);
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 3);
    EXPECT_EQ(count->waits, 1);
    EXPECT_EQ(count->requests, 7 + 7 + 4);
    EXPECT_DOUBLE_EQ(count->PerTick(), (9.0 + 9.0 + 4.0) / 3.0);
    EXPECT_EQ(count->fewest, 4);
    EXPECT_EQ(count->most, 9);
}

// Two waits close together among many ticks back to back bound too little of the trace.
TEST(ServerTrace, FewWaitsCloseTogetherGiveWayToTicksBackToBack) {
    std::vector<std::uint32_t> main;
    Append(main, kLongTick, 6);
    Append(main, kWaitingTick, 2);
    Append(main, kLongTick, 6);
    std::string why;
    const auto count = Count(MainThread(main), why);
    ASSERT_TRUE(count.has_value()) << why;
    EXPECT_EQ(count->ticks, 13);
    EXPECT_EQ(count->waits, 2);
    EXPECT_DOUBLE_EQ(count->PerTick(), (11 * 9.0 + 2 * 4.0) / 13.0);
}

TEST(ServerTrace, NoWholeTickIsNoCount) {
    std::string why;
    EXPECT_FALSE(Count(MainThread({kGet, kRect, kGet, kSelect, kGet, kRect}), why).has_value());
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(Count(MainThread({kSelect, kSelect}), why).has_value());
    EXPECT_FALSE(Count("", why).has_value());
}

}  // namespace
}  // namespace tolvera::bench
