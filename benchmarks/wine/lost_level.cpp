// Lost level: the manager's copy beside the test-only ddraw.dll, whose TestCooperativeLevel
// then answers DDERR_NOEXCLUSIVEMODE for as long as the run lasts, beside the idle program.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/fake_ddraw.h"
#include "wine/driver.h"

namespace tolvera::bench {
namespace {

using wine::ChildProcess;

// Points of a core the wait may cost above the idle 10 ms timer, which is its floor: it wakes
// as often, to test the level once a tick period.
constexpr double kLostOverIdle = 1.0;

}  // namespace

// Each round measures the manager with its level held lost, then the idle program beside the same
// game, and the medians over the rounds go into one row. A round that fails at a check before the
// manager's measurement adds no sample, and `problem` keeps only the latest reason for the note.
void MeasureLostLevel(Bench& bench, RecordFile& rows) {
    const Options& options = bench.options();
    const wine::ScopedDllOverride override_ddraw(options.fake_manager);
    std::vector<double> manager;
    std::vector<double> idle;
    std::vector<double> tests_per_second;
    std::string problem;
    for (int round = 0; round < options.lost_rounds && override_ddraw.Set(); ++round) {
        std::fprintf(stderr, "bench: lost level, round %d of %d\n", round + 1, options.lost_rounds);
        // Made before the manager, which receives the block's environment at its start.
        const wine::FakeDdraw control = wine::FakeDdraw::Create();
        wine::Standin game;
        if (!control || !bench.ResetDisplay() || !bench.StartGame(game, L"--signal=1,7")) {
            problem = "the game or the control block did not start";
            continue;
        }
        wine::GameWatch watch([&game] { return game.Read(); });
        const std::string tag = bench.NextTag();
        ChildProcess process = ChildProcess::Start(options.fake_manager, wine::Widen(tag.c_str()),
                                                   control.Environment());
        const int pid = bench.FindPid(tag);
        if (!process || pid == 0 || !watch.Until(bench.states().In(wine::GameState::Fullscreen))) {
            problem = "the manager beside the test-only ddraw.dll did not go fullscreen";
            continue;
        }
        // Reaching fullscreen does not prove that the test-only library is in use; a count of zero
        // creates drops the round, as no lost level could be injected.
        if (control->creates == 0) {
            problem = "the test-only ddraw.dll was not loaded";
            continue;
        }
        // The level is lost only now, because the manager first has to reach fullscreen with calls
        // that succeed.
        control->test_level_count = wine::kEveryCall;
        control->test_level_result = DDERR_NOEXCLUSIVEMODE;
        // Keeps the change to the lost state out of the measured window.
        PumpFor(kSettleMs);
        const LONG tests_before = control->tests;
        const double start = NowMs();
        const Usage usage = bench.Measure(pid, options.window_ms);
        // The rate uses the time that really passed, not the requested window: 500 tests in 5 s
        // give 100 per second.
        const double seconds = (NowMs() - start) / 1000.0;
        tests_per_second.push_back((control->tests - tests_before) / seconds);
        // The Wine server's share counts too, since calls made by the program can cost CPU time
        // there.
        manager.push_back(usage.process + usage.server);
        control->test_level_result = DD_OK;  // the calls pass through again
        process.Kill();

        const std::string idle_tag = bench.NextTag();
        // Without --state the poller sets up its windowed default, and with --idle its timer calls
        // FollowUp instead of Tick.
        ChildProcess idle_process =
            ChildProcess::Start(options.poller, L"--idle " + wine::Widen(idle_tag.c_str()));
        const int idle_pid = bench.FindPid(idle_tag);
        if (idle_process && idle_pid != 0 && bench.WaitForPoller(idle_process)) {
            PumpFor(kSettleMs);
            const Usage idle_usage = bench.Measure(idle_pid, options.window_ms);
            idle.push_back(idle_usage.process + idle_usage.server);
        }
        idle_process.Kill();
        game.Process().Kill();
    }
    bench.ResetDisplay();
    Record row;
    row.key = "cpu.lost_level.manager";
    row.figure = "CPU while the cooperative level stays lost, manager (process + server)";
    // With no completed round the median is NaN, and so is the value in the row.
    row.value = Median(manager);
    row.unit = "% core";
    row.shown = Fixed(row.value, 2) + " % core";
    row.reference_value = Median(idle);
    row.target = "<= idle timer + 1 = " + Fixed(row.reference_value + kLostOverIdle, 2) + " % core";
    row.reference = "idle timer " + Fixed(row.reference_value, 2) + " % core";
    // An idle median of 0.40 % gives a limit of 1.40 %, the same sum that the target text shows.
    row.limit = row.reference_value + kLostOverIdle;
    // Counts the rounds that gave a manager sample, which can be fewer than `lost_rounds`.
    row.note = "median of " + std::to_string(manager.size()) + " runs; level tests " +
               Fixed(Median(tests_per_second), 0) + " per second while lost" +
               (problem.empty() ? "" : "; " + problem);
    rows.Add(row);
}

}  // namespace tolvera::bench
