// The Wine test drivers: --manager=PATH --standin=PATH [--fake-manager=PATH]
// [--pace-probe=PATH], then the GoogleTest flags. With a probe (of the manager's own build) the
// run's pace is measured first, printed, and scales every bound of the cases.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/harness.h"

namespace {

// Sets the run's factor from the probe's figures; false, with the reason printed, when they
// could not be taken or say that this run cannot judge a player's bounds.
bool MeasureThePace(const std::wstring& probe) {
    namespace pace = tolvera::pace;
    std::wstring error;
    const std::optional<pace::Figures> figures = tolvera::wine::MeasurePace(probe, error);
    if (!figures) {
        std::printf("pace: not measured: %s\n", tolvera::wine::Narrow(error).c_str());
        return false;
    }
    const bool default_renderer = tolvera::wine::DefaultRenderer();
    const std::string emulator = tolvera::wine::ManagerEmulator();
    const pace::Figures& quiet = pace::NativeFigures(default_renderer);
    const pace::Factor factor = pace::FactorOf(*figures, quiet);
    std::printf(
        "pace (%s renderer%s): first object %.0f ms (reference %.0f), object %.0f ms (%.0f), "
        "round trip %.0f us (%.0f): bounds x%.2f, set by the %s\n",
        default_renderer ? "default" : "no3d", emulator.empty() ? "" : (", " + emulator).c_str(),
        figures->first_object_ms, quiet.first_object_ms, figures->object_ms, quiet.object_ms,
        figures->round_trip_us, quiet.round_trip_us, factor.value, factor.by);
    std::fflush(stdout);
    if (factor.absurd) {
        std::printf("pace: a factor over %.0f: this run is too slow to judge a player's bounds\n",
                    pace::kAbsurdFactor);
        return false;
    }
    tolvera::wine::SetBoundFactor(factor.value);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    tolvera::wine::Programs& programs = tolvera::wine::TestPrograms();
    std::wstring probe;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto [name, value] = tolvera::wine::SplitOption(arg);
        if (name == L"--manager") {
            programs.manager = tolvera::wine::ToWindowsPath(value);
        } else if (name == L"--fake-manager") {
            programs.fake_manager = tolvera::wine::ToWindowsPath(value);
        } else if (name == L"--standin") {
            programs.standin = tolvera::wine::ToWindowsPath(value);
        } else if (name == L"--pace-probe") {
            probe = tolvera::wine::ToWindowsPath(value);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", tolvera::wine::Narrow(arg).c_str());
            return 2;
        }
    }
    if (programs.manager.empty() || programs.standin.empty()) {
        std::fprintf(stderr,
                     "usage: tolvera_wine_e2e --manager=PATH --standin=PATH "
                     "[--fake-manager=PATH] [--pace-probe=PATH] [gtest flags]\n");
        return 2;
    }
    if (!probe.empty() && !MeasureThePace(probe)) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
