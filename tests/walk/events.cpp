/*
 * Draws, prints and reads back the events of a random run. Generate seeds one Rng from the seed
 * and the run number and takes every choice from it in a fixed order, so the same arguments give
 * the same events; a draw added, removed or moved shifts what the later ones get. Format writes an
 * event as its name and three numbers, with a description after a "#", and Parse reads the name
 * and the numbers back. The tables of names are checked against the enums when compiling.
 */
#include "events.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>

namespace tolvera::walk {
namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Count_);

// The name is both what Format prints and what KindNamed looks up, so renaming a kind makes saved
// event lists unreadable. A weight of 0 keeps a kind out of the draw: UnderWine has it because
// Generate itself puts that event first.
struct KindInfo {
    Kind kind;
    std::string_view name;
    int weight;  // out of the sum of all weights, per tick
};

// The weights keep a run going for a few hundred ticks on average: the end of the linked
// game and the fatal failure end it, so they are rare next to the signal and the focus.
constexpr std::array<KindInfo, kKinds> kKindInfo{{
    {Kind::Quiet, "Quiet", 300},
    {Kind::GameAppear, "GameAppear", 10},
    {Kind::GameVanish, "GameVanish", 4},
    {Kind::GameReplace, "GameReplace", 6},
    {Kind::SignalAppear, "SignalAppear", 15},
    {Kind::SignalVanish, "SignalVanish", 15},
    {Kind::SignalReplace, "SignalReplace", 10},
    {Kind::SignalMove, "SignalMove", 200},
    {Kind::SignalUnreadable, "SignalUnreadable", 5},
    {Kind::Foreground, "Foreground", 120},
    {Kind::Active, "Active", 20},
    {Kind::Screen, "Screen", 25},
    {Kind::Frame, "Frame", 10},
    {Kind::DdFault, "DdFault", 40},
    {Kind::DdHeal, "DdHeal", 30},
    {Kind::HostileSignal, "HostileSignal", 20},
    {Kind::HostileSignalMove, "HostileSignalMove", 20},
    {Kind::HostileSignalVanish, "HostileSignalVanish", 10},
    {Kind::HostileGame, "HostileGame", 6},
    {Kind::HostileGameVanish, "HostileGameVanish", 6},
    {Kind::OtherAppear, "OtherAppear", 10},
    {Kind::OtherVanish, "OtherVanish", 5},
    {Kind::GameDisturbed, "GameDisturbed", 30},
    {Kind::TaskbarRestart, "TaskbarRestart", 5},
    {Kind::TaskbarGone, "TaskbarGone", 3},
    {Kind::Post, "Post", 20},
    {Kind::Close, "Close", 1},
    {Kind::EndSession, "EndSession", 1},
    {Kind::UnderWine, "UnderWine", 0},
    {Kind::GameHangs, "GameHangs", 8},
}};

// A kind added to the enum without its row, or rows out of the enum's order, would give events
// the names and weights of others.
constexpr bool InKindOrder() {
    for (std::size_t i = 0; i < kKinds; ++i) {
        // The array's size is fixed, so a missing row leaves a zeroed one at the end, whose kind
        // is Quiet and not i. The name is checked for rows written with an empty one.
        if (kKindInfo[i].kind != static_cast<Kind>(i) || kKindInfo[i].name.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(InKindOrder(), "kKindInfo needs one row for each Kind, in the enum's order");

// Indexed by the enum's value, as are the two tables below. The assertion after them finds a
// missing name but not two swapped ones, so the order must be kept by hand.
constexpr std::array<std::string_view, static_cast<std::size_t>(Target::Count_)> kTargetNames{
    "game", "signal",         "other",        "taskbar", "start",
    "none", "hostile signal", "hostile game", "manager"};
constexpr std::array<std::string_view, static_cast<std::size_t>(Disturbance::Count_)>
    kDisturbanceNames{"moved",  "resized",           "minimized", "maximized",
                      "hidden", "no longer topmost", "covered",   "covered by a hidden window"};
constexpr std::array<std::string_view, static_cast<std::size_t>(DdCall::Count_)> kCallNames{
    "Create", "SetCooperativeLevel exclusive", "SetCooperativeLevel normal", "SetDisplayMode",
    "TestCooperativeLevel"};

// An enum that grew without its name here leaves the name empty.
template <std::size_t N>
constexpr bool AllNamed(const std::array<std::string_view, N>& names) {
    return std::none_of(names.begin(), names.end(), [](std::string_view n) { return n.empty(); });
}
static_assert(AllNamed(kTargetNames) && AllNamed(kDisturbanceNames) && AllNamed(kCallNames),
              "a name for every Target, Disturbance and DdCall");

// splitmix64: the same numbers on every platform and standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The state steps by an odd constant with unsigned wraparound, so it passes through all
        // 2^64 values before it repeats. The lines below scramble a copy and leave the state
        // alone.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive, since 0 would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Both ends are included: Between(-50, 400) is -50 + Below(451).
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // An index drawn with the given weights.
    template <std::size_t N>
    int Pick(const std::array<int, N>& weights) {
        int total = 0;
        for (int w : weights) {
            total += w;
        }
        // At least one weight must be positive, or Below gets 0. With {30, 15, 10, 15, 15, 15} the
        // total is 100; a roll of 50 drops to 20, then to 5, and 5 < 10 gives index 2. A weight of
        // 0 is passed over, as the roll is not negative.
        int roll = Below(total);
        for (std::size_t i = 0; i < N; ++i) {
            if (roll < weights[i]) {
                return static_cast<int>(i);
            }
            roll -= weights[i];
        }
        // A roll below the total falls inside one of the weights, so the loop has returned by now.
        return 0;
    }

private:
    std::uint64_t state_;
};

// Mostly the two requests; also what a minimized window reports and the ends of the range.
std::int32_t Left(Rng& rng) {
    constexpr std::array<std::int32_t, 9> values{1,      0,     2,         -1,       7,
                                                 -32000, 32000, INT32_MIN, INT32_MAX};
    // Ten weights for nine values: the tenth stands for a number drawn between -3000 and 3000.
    // They add up to 100, so 1 has 30 chances in 100 and 0 has 25.
    const int i = rng.Pick(std::array<int, 10>{30, 25, 5, 5, 5, 8, 2, 5, 5, 10});
    return i < 9 ? values[static_cast<std::size_t>(i)] : rng.Between(-3000, 3000);
}

std::int32_t Top(Rng& rng) {
    constexpr std::array<std::int32_t, 6> values{0, 5, -32000, INT32_MIN, INT32_MAX, 1};
    // The same scheme as in Left: the weights add up to 100, and the seventh, index 6, stands for
    // a drawn number.
    const int i = rng.Pick(std::array<int, 7>{55, 10, 10, 5, 5, 5, 10});
    return i < 6 ? values[static_cast<std::size_t>(i)] : rng.Between(-3000, 3000);
}

void Coordinates(Rng& rng, Event& event) {
    // Both coordinates go to -32000 together here. Drawn apart they would seldom meet there: 8 in
    // 100 for the left times 10 in 100 for the top.
    if (rng.Below(12) == 0) {
        event.a = event.b = -32000;  // minimized
        return;
    }
    // Two statements, so that the left is drawn before the top; as arguments of one call their
    // order would be up to the compiler.
    event.a = Left(rng);
    event.b = Top(rng);
}

Target PickTarget(Rng& rng) {
    // The weights stand in Target's order, from 30 for the game to 3 for the manager. A new Target
    // needs its weight at the same place.
    return static_cast<Target>(rng.Pick(std::array<int, 9>{30, 3, 25, 10, 8, 8, 4, 6, 3}));
}

// Draws the kind first and then the numbers it uses; the others stay 0. A kind without a case here
// takes no further draw.
Event Draw(Rng& rng, const std::array<int, kKinds>& weights) {
    Event event;
    event.kind = static_cast<Kind>(rng.Pick(weights));
    switch (event.kind) {
        case Kind::GameAppear:
        case Kind::GameReplace:
        case Kind::Close:
        case Kind::EndSession:
        case Kind::SignalUnreadable:
        case Kind::GameHangs:
            event.a = rng.Below(2);
            break;
        case Kind::SignalAppear:
        case Kind::SignalReplace:
        case Kind::SignalMove:
        case Kind::HostileSignal:
        case Kind::HostileSignalMove:
            Coordinates(rng, event);
            break;
        case Kind::Foreground:
        case Kind::Active:
            event.a = static_cast<std::int32_t>(PickTarget(rng));
            break;
        case Kind::Screen:
            event.a = rng.Below(static_cast<int>(std::size(kScreenModes)));
            event.b = rng.Below(3) == 0 ? 1 : 0;
            break;
        case Kind::Frame:
            event.a = rng.Between(0, 8);
            event.b = rng.Between(0, 40);
            break;
        case Kind::DdFault: {
            event.a = rng.Below(static_cast<int>(DdCall::Count_));
            event.b = rng.Below(static_cast<int>(std::size(kDdResults)));
            // The weights below add up to 100, so 15 faults in 100 get -1 and last until healed.
            constexpr std::array<std::int32_t, 6> counts{1, 2, 3, 10, 40, -1};
            event.c = counts[static_cast<std::size_t>(
                rng.Pick(std::array<int, 6>{30, 15, 10, 15, 15, 15}))];
            break;
        }
        case Kind::HostileGame:
            event.a = rng.Below(4) == 0 ? 1 : 0;
            event.b = rng.Below(2);
            break;
        case Kind::GameDisturbed:
            event.a = rng.Below(static_cast<int>(Disturbance::Count_));
            // Drawn for every disturbance, though they only matter for a move.
            event.b = rng.Between(-50, 400);
            event.c = rng.Between(-50, 400);
            break;
        case Kind::Post:
            // One weight for each row of kPostedMessages, in its order; the first message gets 40
            // chances in 100. A row added there is not drawn until it has a weight here.
            event.a = rng.Pick(std::array<int, 6>{40, 12, 12, 12, 12, 12});
            event.b = rng.Below(4) == 0 ? 1 : 0;
            break;
        default:
            break;
    }
    return event;
}

// Gives the text that Format puts after the "#". The event may come from Parse with any numbers,
// so an index is checked or wrapped before its table is read: screen mode 7 of 6 shows as mode 1,
// 1024x768.
std::string Describe(const Event& e) {
    char text[160] = "";
    const auto target = [](std::int32_t t) {
        // A negative number turns into a huge size_t, so the one comparison below catches both
        // ends.
        const auto i = static_cast<std::size_t>(t);
        return i < kTargetNames.size() ? kTargetNames[i] : std::string_view("?");
    };
    switch (e.kind) {
        case Kind::SignalAppear:
        case Kind::SignalReplace:
        case Kind::SignalMove:
        case Kind::HostileSignal:
        case Kind::HostileSignalMove:
            std::snprintf(text, sizeof text, "left %d, top %d", e.a, e.b);
            break;
        case Kind::Foreground:
        case Kind::Active:
            // The length is passed because a string_view need not end in a null character.
            std::snprintf(text, sizeof text, "%.*s", static_cast<int>(target(e.a).size()),
                          target(e.a).data());
            break;
        case Kind::Screen: {
            const ScreenMode m =
                kScreenModes[static_cast<std::size_t>(e.a) % std::size(kScreenModes)];
            std::snprintf(text, sizeof text, "%dx%d%s", m.width, m.height,
                          e.b != 0 ? ", switched by another program" : ", the desktop's");
            break;
        }
        case Kind::DdFault: {
            const auto call = kCallNames[static_cast<std::size_t>(e.a) % kCallNames.size()];
            const HResult r = kDdResults[static_cast<std::size_t>(e.b) % std::size(kDdResults)];
            std::snprintf(text, sizeof text, "%.*s answers 0x%08X, %d %s",
                          static_cast<int>(call.size()), call.data(), static_cast<unsigned>(r), e.c,
                          e.c < 0 ? "(until healed)" : "time(s)");
            break;
        }
        case Kind::HostileGame:
            std::snprintf(text, sizeof text, "%s%s", e.a != 0 ? "another class" : "same class",
                          e.b != 0 ? ", takes the foreground" : "");
            break;
        case Kind::Post: {
            const PostedMessage m =
                kPostedMessages[static_cast<std::size_t>(e.a) % std::size(kPostedMessages)];
            std::snprintf(text, sizeof text, "0x%04X wparam 0x%04X to the %s", m.message,
                          static_cast<unsigned>(m.wparam), e.b != 0 ? "thread" : "main window");
            break;
        }
        case Kind::GameAppear:
        case Kind::GameReplace:
            std::snprintf(text, sizeof text, "%s", e.a != 0 ? "takes the foreground" : "");
            break;
        case Kind::UnderWine:
            std::snprintf(text, sizeof text, "Wine's DirectDraw and the manager's Wine layer");
            break;
        case Kind::GameHangs:
            std::snprintf(text, sizeof text, "%s",
                          e.a != 0 ? "the game stops answering" : "the game answers again");
            break;
        case Kind::GameDisturbed: {
            const auto i = static_cast<std::size_t>(e.a);
            const std::string_view what =
                i < kDisturbanceNames.size() ? kDisturbanceNames[i] : std::string_view("?");
            std::snprintf(text, sizeof text, "%.*s", static_cast<int>(what.size()), what.data());
            if (static_cast<Disturbance>(e.a) == Disturbance::Moved) {
                // The names are far shorter than the buffer, so what.size() is where the first
                // text ended, and this one overwrites its null: "moved" becomes "moved to (10,
                // 20)".
                std::snprintf(text + what.size(), sizeof text - what.size(), " to (%d, %d)", e.b,
                              e.c);
            }
            break;
        }
        // The text stays empty, and Format then leaves out the "#" as well.
        default:
            break;
    }
    return text;
}

}  // namespace

std::string_view Name(Kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    // The "?" for a value out of range is no kind's name, so a line printed with it does not
    // parse.
    return i < kKinds ? kKindInfo[i].name : std::string_view("?");
}

// The match is exact, case included. An empty name finds nothing, since InKindOrder allows no
// empty row.
std::optional<Kind> KindNamed(std::string_view name) {
    for (std::size_t i = 0; i < kKinds; ++i) {
        if (kKindInfo[i].name == name) {
            return static_cast<Kind>(i);
        }
    }
    return std::nullopt;
}

Events Generate(std::uint64_t seed, std::uint64_t run, const std::vector<Kind>& without) {
    std::array<int, kKinds> weights{};
    for (std::size_t i = 0; i < kKinds; ++i) {
        weights[i] = kKindInfo[i].weight;
    }
    for (Kind kind : without) {
        // The kind is used as an index unchecked, so Count_ must not be in the list, and some kind
        // with a weight must be left to draw.
        weights[static_cast<std::size_t>(kind)] = 0;
    }
    // With run + 1, run 0 still mixes its constant in instead of multiplying it by 0.
    Rng rng(seed * 0x100000001B3ull ^ (run + 1) * 0xC2B2AE3D27D4EB4Full);
    const int length = rng.Between(50, 1500);
    Events events;
    events.reserve(static_cast<std::size_t>(length));
    // Half the runs are under Wine.
    if (rng.Below(2) == 0 && !std::count(without.begin(), without.end(), Kind::UnderWine)) {
        // The roll comes first in the condition, so it is used up even when UnderWine is excluded,
        // and the later draws stay the same. The list itself is searched because this kind's
        // weight is 0 in any case.
        events.push_back(Event{Kind::UnderWine, 0, 0, 0});
    }
    // The desktop starts with the signal window; a third of the runs begin without it, so
    // that the time before the link gets its share.
    if (rng.Below(3) == 0 && weights[static_cast<std::size_t>(Kind::SignalVanish)] > 0) {
        events.push_back(Event{Kind::SignalVanish, 0, 0, 0});
    }
    // The opening events count toward the length, so a run of 50 that begins with both draws 48
    // more.
    while (events.size() < static_cast<std::size_t>(length)) {
        events.push_back(Draw(rng, weights));
    }
    return events;
}

std::string Format(const Event& event) {
    char numbers[64];
    // A 32-bit number takes at most 11 characters, so three with their spaces need 36 and the
    // null.
    std::snprintf(numbers, sizeof numbers, " %d %d %d", event.a, event.b, event.c);
    std::string line(Name(event.kind));
    line += numbers;
    const std::string description = Describe(event);
    if (!description.empty()) {
        // Pads to column 40 so that descriptions line up: "SignalMove 1 0 0" has 16 characters and
        // gets 24 spaces. The max keeps resize from cutting a longer line.
        line.resize(std::max<std::size_t>(line.size(), 40), ' ');
        line += "  # " + description;
    }
    return line;
}

std::string Format(const Events& events) {
    std::string text;
    for (const Event& event : events) {
        // Parse skips the indent, so a printed run can go back into ParseAll as it is.
        text += "  " + Format(event) + "\n";
    }
    return text;
}

// Needs a known name and all three numbers, even for a kind that uses none: "Quiet" alone is
// refused, "Quiet 0 0 0" is read.
std::optional<Event> Parse(std::string_view line) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    const auto skip_spaces = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skip_spaces();
    std::size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
        ++end;
    }
    const std::optional<Kind> kind = KindNamed(line.substr(0, end));
    if (!kind) {
        return std::nullopt;
    }
    line.remove_prefix(end);
    Event event{*kind, 0, 0, 0};
    for (std::int32_t* field : {&event.a, &event.b, &event.c}) {
        skip_spaces();
        // from_chars skips no spaces itself, hence the call before it. It reports an error for a
        // missing number and for one that does not fit 32 bits, and both refuse the line.
        const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), *field);
        if (error != std::errc{}) {
            return std::nullopt;
        }
        line.remove_prefix(static_cast<std::size_t>(next - line.data()));
    }
    skip_spaces();
    // A carriage return is what a Windows line end leaves once the text is split at newlines. A
    // fourth number makes the line malformed.
    if (!line.empty() && line.front() != '\r') {
        return std::nullopt;
    }
    return event;
}

std::optional<Events> ParseAll(std::string_view text) {
    Events events;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line needs no newline: the rest is then empty, which ends the loop.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        std::string_view bare = line.substr(0, line.find('#'));
        // Blank and comment lines are sorted out here because Parse finds no name in them and
        // would answer as for a malformed line.
        if (bare.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        const std::optional<Event> event = Parse(line);
        if (!event) {
            // One bad line drops the whole list, so a caller does not replay a run with an event
            // missing.
            return std::nullopt;
        }
        events.push_back(*event);
    }
    return events;
}

}  // namespace tolvera::walk
