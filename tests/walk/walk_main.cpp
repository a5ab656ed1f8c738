// The randomized walk: runs of the manager on a simulated desktop under random events, until
// each seed has seen the number of ticks asked for. A failure prints its seed, its run and the
// shortest list of events that still shows it.
//
//   tolvera_walk [--seed N]... [--ticks N] [--run R] [--without Kind,...] [--keep-going]
//   tolvera_walk --replay FILE
//
// TOLVERA_WALK_SEED (seeds with commas between) and TOLVERA_WALK_TICKS replace --seed and
// --ticks, so that the registered test can walk other seeds or longer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "events.h"
#include "shrink.h"
#include "walker.h"

namespace {

using namespace tolvera::walk;  // NOLINT

// What the environment and the arguments ask for. main fills it once, the environment first, and
// WalkSeed only reads it.
struct Options {
    std::vector<std::uint64_t> seeds;
    // A lower limit for each seed, compared between runs only: a run begun at 99,990 ticks is
    // walked to its end and counted in full.
    long long ticks = 100000;
    // When set, the one run to walk; the tick count then plays no part.
    std::optional<std::uint64_t> run;
    std::optional<std::string> replay;
    std::vector<Kind> without;
    bool keep_going = false;
};

// Base 0 lets strtoll take the base from the prefix, so "0x10" is 16 and "010" is 8. Empty text,
// trailing characters and negative values give nothing, which lets callers cast the result to
// unsigned.
std::optional<long long> Number(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0' || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Returns the exit code 2, so that callers can return the call itself; 1 is kept for a walk or
// replay that found a failure.
int Usage(const std::string& problem) {
    std::cerr << "tolvera_walk: " << problem
              << "\nusage: tolvera_walk [--seed N]... [--ticks N] [--run R] "
                 "[--without Kind,...] [--keep-going] | --replay FILE\n";
    return 2;
}

void PrintFailure(const Failure& f) {
    std::cout << "walk:   [" << f.check << "] " << f.detail << " (tick " << f.tick << ")\n";
}

// Shrinks the run's events to the shortest list that breaks the same promise and prints it.
void Report(std::uint64_t seed, std::uint64_t run, const Events& events, const Outcome& outcome) {
    // The caller has made sure that there is a failure.
    const Failure& failure = *outcome.failure;
    std::cout << "walk: FAILED seed " << seed << ", run " << run << ":\n";
    PrintFailure(failure);
    // Events after those used when the failure was noted cannot have caused it, so a failure after
    // 12 of 40 events starts the shrinking from 12.
    Events prefix(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       events.size(), failure.events_used)));
    // A candidate counts only if it breaks the same check; otherwise the shrinking could drift to
    // a different failure.
    const auto fails = [&failure](const Events& candidate) {
        const Outcome o = Walk(candidate);
        return o.failure && o.failure->check == failure.check;
    };
    // The closing follows the last event directly, so the cut list meets it sooner than the full
    // one did and may no longer fail. The shrinking needs a list that fails, hence the full one
    // here.
    if (!fails(prefix)) {
        prefix = events;
    }
    const Events shrunk = Shrink(prefix, fails);
    // Walked once more for the detail, the tick and the trace of the shrunk run, which can differ
    // from those of the run that failed first.
    const Outcome replay = Walk(shrunk);
    std::cout << "walk: shrunk from " << prefix.size() << " to " << shrunk.size()
              << " events (replay: save them to a file, tolvera_walk --replay FILE):\n"
              << Format(shrunk) << "walk: then, as every run, the closing: " << ClosingSequence()
              << ".\n";
    if (replay.failure) {
        PrintFailure(*replay.failure);
        std::cout << "walk: the last calls of the shrunk run:\n" << replay.failure->trace;
    }
    std::cout.flush();
}

// Exits with 0 for a clean walk, 1 for a failure and 2 where the file cannot be read or parsed.
int Replay(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return Usage("cannot read " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<Events> events = ParseAll(text.str());
    if (!events) {
        return Usage(path + " is not a list of events");
    }
    const Outcome outcome = Walk(*events);
    std::cout << "walk: replayed " << events->size() << " events, " << outcome.ticks << " ticks\n";
    if (!outcome.failure) {
        std::cout << "walk: passed\n";
        return 0;
    }
    PrintFailure(*outcome.failure);
    std::cout << "walk: the last calls:\n" << outcome.failure->trace;
    return 1;
}

// Returns the number of distinct failures.
int WalkSeed(std::uint64_t seed, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    long long ticks = 0;
    std::uint64_t runs = 0;
    // The checks broken so far under this seed. A later run that breaks one of them again is
    // neither reported nor counted.
    std::set<Invariant> seen;
    Coverage coverage;
    const std::uint64_t first = options.run.value_or(0);
    // With a run given, the condition holds for that number alone and the loop body is entered
    // once. Otherwise runs go up from 0 until their ticks reach the limit.
    for (std::uint64_t run = first; options.run ? run == first : ticks < options.ticks; ++run) {
        const Events events = Generate(seed, run, options.without);
        const Outcome outcome = Walk(events);
        ticks += outcome.ticks;
        coverage += outcome.coverage;
        ++runs;
        // The insertion succeeds only for a check not seen before, so the costly shrinking is done
        // once for each check.
        if (outcome.failure && seen.insert(outcome.failure->check).second) {
            Report(seed, run, events, outcome);
            if (!options.keep_going) {
                break;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The casts match %llu, since std::uint64_t need not be unsigned long long on every platform.
    std::printf("walk: seed %llu: %lld ticks in %llu runs, %.2f s, %s\n",
                static_cast<unsigned long long>(seed), ticks, static_cast<unsigned long long>(runs),
                seconds, seen.empty() ? "passed" : "FAILED");
    std::printf(
        "walk:   ticks waiting %lld, windowed %lld, shown %lld, hidden %lld, nested %lld; "
        "runs ended by the fatal failure %lld, before the last event %lld, by the closing %lld\n",
        coverage.waiting, coverage.windowed, coverage.shown, coverage.hidden, coverage.nested,
        coverage.fatal_ends, coverage.early_ends, coverage.closing_ends);
    std::fflush(stdout);
    return static_cast<int>(seen.size());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const char* seeds = std::getenv("TOLVERA_WALK_SEED"); seeds != nullptr && *seeds != '\0') {
        std::stringstream list(seeds);
        // "3,7" gives the seeds 3 and 7 in that order; an empty item, as in "3,,7", is refused by
        // Number.
        for (std::string seed; std::getline(list, seed, ',');) {
            const auto value = Number(seed.c_str());
            if (!value) {
                return Usage("TOLVERA_WALK_SEED is not a list of numbers");
            }
            options.seeds.push_back(static_cast<std::uint64_t>(*value));
        }
    }
    if (const char* ticks = std::getenv("TOLVERA_WALK_TICKS"); ticks != nullptr && *ticks != '\0') {
        const auto value = Number(ticks);
        if (!value) {
            return Usage("TOLVERA_WALK_TICKS is not a number");
        }
        options.ticks = *value;
    }
    // Must be noted before the arguments are read: --seed appends to the same list, so looking at
    // the list later could not tell the two sources apart.
    const bool seed_from_environment = !options.seeds.empty();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // The only option without a value, so it is handled before a value is demanded.
        if (arg == "--keep-going") {
            options.keep_going = true;
            continue;
        }
        if (value == nullptr) {
            return Usage(arg + " needs a value");
        }
        // Steps over the value, which would otherwise be read as the next option.
        ++i;
        if (arg == "--replay") {
            options.replay = value;
        } else if (arg == "--without") {
            std::stringstream list(value);
            for (std::string name; std::getline(list, name, ',');) {
                const std::optional<Kind> kind = KindNamed(name);
                if (!kind) {
                    return Usage("no event kind " + name);
                }
                options.without.push_back(*kind);
            }
        } else if (const auto number = Number(value); !number) {
            // Every option from here on takes a number, and `number` stays in scope for the
            // branches below. An unknown option is therefore named as such only when its value is
            // a number.
            return Usage(arg + " needs a number");
        } else if (arg == "--seed") {
            // Seeds from the environment win, though the argument must still be a valid number.
            if (!seed_from_environment) {
                options.seeds.push_back(static_cast<std::uint64_t>(*number));
            }
        } else if (arg == "--ticks") {
            if (std::getenv("TOLVERA_WALK_TICKS") == nullptr) {
                options.ticks = *number;
            }
        } else if (arg == "--run") {
            options.run = static_cast<std::uint64_t>(*number);
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // A replay takes precedence over seeds, ticks and runs, which are then ignored.
    if (options.replay) {
        return Replay(*options.replay);
    }
    if (options.seeds.empty()) {
        options.seeds.push_back(1);
    }
    int failures = 0;
    // A failure ends the walk of its own seed at most; the remaining seeds are still walked.
    for (std::uint64_t seed : options.seeds) {
        failures += WalkSeed(seed, options);
    }
    return failures == 0 ? 0 : 1;
}
