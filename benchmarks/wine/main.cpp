// The benchmark driver, run under Wine by scripts/bench.sh. It starts the stand-in game, then
// the manager, the reference poller and the idle program one at a time in the same game
// state, and measures their CPU from the Linux side; it times the manager's reactions next to
// a program that switches the mode at once; it holds the manager in a lost cooperative level
// through the test-only ddraw.dll; it counts the Wine server round trips of a tick and the
// messages sent to the game window. Every figure goes to the row file as one line.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "common/process.h"
#include "wine/driver.h"
#include "wine/figures.h"

namespace tolvera::bench {
namespace {

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    using wine::Narrow;
    using wine::ToWindowsPath;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto [name, value] = wine::SplitOption(arg);
        if (name == L"--manager") {
            options.manager = ToWindowsPath(value);
        } else if (name == L"--fake-manager") {
            options.fake_manager = ToWindowsPath(value);
        } else if (name == L"--standin") {
            options.standin = ToWindowsPath(value);
        } else if (name == L"--poller") {
            options.poller = ToWindowsPath(value);
        } else if (name == L"--fake-poller") {
            options.fake_poller = ToWindowsPath(value);
        } else if (name == L"--traces") {
            options.traces = ToWindowsPath(value);
        } else if (name == L"--prefix") {
            options.prefix = Narrow(value);
        } else if (name == L"--rows") {
            options.rows = Narrow(ToWindowsPath(value));
        } else if (name == L"--rounds") {
            options.rounds = std::max(1, _wtoi(value.c_str()));
        } else if (name == L"--window-ms") {
            options.window_ms = static_cast<DWORD>(std::max(200, _wtoi(value.c_str())));
        } else if (name == L"--samples") {
            options.samples = std::max(1, _wtoi(value.c_str()));
        } else if (name == L"--sections") {
            options.sections = value;
        } else if (name == L"--states") {
            options.states = value;
            const auto known =
                std::count_if(std::begin(kSteadyStates), std::end(kSteadyStates),
                              [&](const SteadyState& s) { return Listed(value, s.key); });
            if (known != std::count(value.begin(), value.end(), L',') + 1) {
                std::fprintf(stderr, "bench: --states names a state that does not exist\n");
                return false;
            }
        } else if (name == L"--lost-rounds") {
            options.lost_rounds = std::max(1, _wtoi(value.c_str()));
        } else {
            std::fprintf(stderr, "bench: unknown argument %s\n", Narrow(arg).c_str());
            return false;
        }
    }
    const bool exact = Listed(options.sections, "exact");
    return !options.manager.empty() && !options.fake_manager.empty() && !options.standin.empty() &&
           !options.poller.empty() && !options.prefix.empty() && !options.rows.empty() &&
           (!exact || (!options.fake_poller.empty() && !options.traces.empty()));
}

}  // namespace
}  // namespace tolvera::bench

int wmain(int argc, wchar_t** argv) {
    using namespace tolvera::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::string states;
        for (const SteadyState& info : kSteadyStates) {
            if (!states.empty()) {
                states += ',';
            }
            states += info.key;
        }
        std::fprintf(stderr,
                     "usage: tolvera_bench_driver --manager=EXE --fake-manager=EXE --standin=EXE "
                     "--poller=EXE --prefix=UNIX_PATH --rows=FILE [--fake-poller=EXE "
                     "--traces=UNIX_PATH] [--rounds=N] [--window-ms=N] [--samples=N] "
                     "[--lost-rounds=N] [--sections=cpu,reaction,lost,exact] "
                     "[--states=%s]\n"
                     "(--fake-poller and --traces for the exact section)\n",
                     states.c_str());
        return 2;
    }
    RecordFile rows(options.rows);
    if (!rows) {
        std::fprintf(stderr, "bench: cannot write %s\n", options.rows.c_str());
        return 3;
    }
    Bench bench(options);
    if (!bench.Prepare()) {
        return 4;
    }
    const auto wanted = [&](const char* section) { return Listed(options.sections, section); };
    if (wanted("cpu")) {
        MeasureCpu(bench, rows);
    }
    if (wanted("reaction")) {
        MeasureReactions(bench, rows);
    }
    if (wanted("lost")) {
        MeasureLostLevel(bench, rows);
    }
    if (wanted("exact")) {
        MeasureExact(bench, rows);
    }
    return 0;
}
