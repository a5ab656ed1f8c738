// Reactions: the driver changes the signal or the foreground and reads what the stand-in game
// sees until the display mode and the placement match; beside the manager, a program that
// makes the same display change at once when told.
#include <windows.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/manager.h"
#include "core/identities.h"
#include "wine/driver.h"
#include "wine/poller_protocol.h"

namespace tolvera::bench {
namespace {

using wine::ChildProcess;
using wine::GameReading;
using wine::GameState;

constexpr double kTickMs = static_cast<double>(kTickPeriod.count());

struct ReactionInfo {
    const char* key;
    const char* label;
    GameState seen;
};
// In the order they are timed: the two requests in turn, then, from fullscreen, a switch away
// and back in turn.
constexpr ReactionInfo kReactions[] = {
    {"fullscreen", "signal left 1 -> fullscreen mode and placement seen", GameState::Fullscreen},
    {"windowed", "signal left 0 -> desktop mode and windowed placement seen", GameState::Windowed},
    {"hide", "another window in front -> game minimized, desktop mode", GameState::Hidden},
    {"restore", "game in front again -> fullscreen mode and placement seen", GameState::Fullscreen},
};
constexpr std::size_t kReactionCount = std::size(kReactions);

struct Samples {
    std::vector<double> samples;
    int timeouts = 0;
};
using Reactions = std::array<Samples, kReactionCount>;
// What sets each reaction off.
using Actions = std::array<std::function<void()>, kReactionCount>;

class Timer {
public:
    explicit Timer(Bench& bench) : bench_(bench) {}

    // Every reaction `samples` times, beside the program that carries the actions out.
    void TimeAll(const wine::Standin& game, const Actions& act, Reactions& out) {
        wine::GameWatch watch([&game] { return game.Read(); });
        const int samples = bench_.options().samples;
        for (int i = 0; i < samples; ++i) {
            TimeStep(watch, out, 0, act[0]);
            TimeStep(watch, out, 1, act[1]);
        }
        act[0]();
        watch.Until(bench_.states().In(GameState::Fullscreen));
        for (int i = 0; i < samples; ++i) {
            TimeStep(watch, out, 2, act[2]);
            TimeStep(watch, out, 3, act[3]);
        }
    }

private:
    // Waits 30 to 50 ms, varied, so that the events do not keep one phase to the tick.
    void Pause() {
        jitter_ = jitter_ * 1103515245u + 12345u;
        PumpFor(30 + (jitter_ >> 16) % 21);
    }

    // One reaction: from the action until the game sees its state.
    void TimeStep(wine::GameWatch& watch, Reactions& out, std::size_t reaction,
                  const std::function<void()>& action) {
        Pause();
        const double start = NowMs();
        action();
        const std::optional<double> elapsed =
            TimeUntil(watch, start, bench_.states().In(kReactions[reaction].seen));
        if (elapsed.has_value()) {
            out[reaction].samples.push_back(*elapsed);
        } else {
            ++out[reaction].timeouts;
        }
    }

    // Polls without pumping other work in between; a millisecond's pause keeps the driver
    // from taking a whole core from the programs it times.
    template <typename Condition>
    static std::optional<double> TimeUntil(wine::GameWatch& watch, double start,
                                           Condition condition) {
        const double deadline = start + 3000;
        while (NowMs() < deadline) {
            const std::optional<GameReading> reading = watch.Read();
            const double now = NowMs();
            if (reading.has_value() && condition(*reading)) {
                return now - start;
            }
            Sleep(1);
        }
        return std::nullopt;
    }

    Bench& bench_;
    unsigned jitter_ = 1;
};

void ReactManager(Bench& bench, Timer& timer, Reactions& out) {
    Progress("bench: %s\n", "reaction times, manager");
    wine::Standin game;
    if (!bench.ResetDisplay() || !bench.StartGame(game, L"--signal=0,7")) {
        return;
    }
    std::wstring error;
    ChildProcess process = wine::LaunchManager(bench.options().manager,
                                               wine::Widen(bench.NextTag().c_str()), {}, error);
    if (!process) {
        return;
    }
    PumpFor(300);
    const wine::OtherProgram& other = bench.other();
    timer.TimeAll(game,
                  {[&] { game.SetSignal(1, 7); }, [&] { game.SetSignal(0, 7); },
                   [&] { other.Take(); }, [&] { game.TakeForeground(); }},
                  out);
    process.Kill();
    game.Process().Kill();
}

void ReactDirect(Bench& bench, Timer& timer, Reactions& out) {
    Progress("bench: %s\n", "reaction times, direct switch");
    wine::Standin game;
    if (!bench.ResetDisplay() || !bench.StartGame(game, L"--signal=0,7")) {
        return;
    }
    ChildProcess process = ChildProcess::Start(
        bench.options().poller, L"--switcher " + wine::Widen(bench.NextTag().c_str()));
    if (!process || !bench.WaitForPoller(process)) {
        return;
    }
    const HWND switcher = wine::FindProcessWindow(kPollerClass, kPollerClass, process.Id());
    const auto command = [switcher](UINT message) {
        return [switcher, message] { PostMessageW(switcher, message, 0, 0); };
    };
    // A switch away and back begin with the same change of the foreground as the manager's,
    // which under Wine's default renderer takes a while of its own.
    const wine::OtherProgram& other = bench.other();
    timer.TimeAll(game,
                  {command(kGoFullscreen), command(kGoWindowed),
                   [&] {
                       other.Take();
                       command(kHide)();
                   },
                   [&] {
                       game.TakeForeground();
                       command(kShow)();
                   }},
                  out);
    process.Kill();
    game.Process().Kill();
    bench.ResetDisplay();
}

}  // namespace

void MeasureReactions(Bench& bench, RecordFile& rows) {
    Timer timer(bench);
    Reactions manager;
    Reactions direct;
    ReactManager(bench, timer, manager);
    ReactDirect(bench, timer, direct);
    for (std::size_t i = 0; i < kReactionCount; ++i) {
        const double direct_p95 = Percentile(direct[i].samples, 95);
        const double p95 = Percentile(manager[i].samples, 95);
        const double median = Median(manager[i].samples);
        const double limit = 2 * kTickMs + direct_p95;
        Record row;
        row.key = std::string("reaction.") + kReactions[i].key;
        row.figure = std::string("Reaction, ") + kReactions[i].label;
        row.value = p95;
        row.unit = "ms";
        row.shown = "median " + Fixed(median, 1) + " ms (" + Fixed(median / kTickMs, 2) +
                    " ticks), p95 " + Fixed(p95, 1) + " ms (" + Fixed(p95 / kTickMs, 2) + " ticks)";
        row.target = "p95 <= 2 ticks + direct p95 = " + Fixed(limit, 1) + " ms";
        row.reference_value = direct_p95;
        row.reference = "direct switch: median " + Fixed(Median(direct[i].samples), 1) +
                        " ms, p95 " + Fixed(direct_p95, 1) + " ms";
        row.limit = limit;
        row.failures = manager[i].timeouts;
        row.note = std::to_string(manager[i].samples.size()) + " samples, " +
                   std::to_string(manager[i].timeouts) + " timeouts; direct " +
                   std::to_string(direct[i].samples.size()) + " samples, " +
                   std::to_string(direct[i].timeouts) + " timeouts";
        rows.Add(row);
    }
}

}  // namespace tolvera::bench
