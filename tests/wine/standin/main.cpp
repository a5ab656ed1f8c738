// The stand-in game. Run without arguments it is the integrator's workbench: a visible game
// window with buttons for the game's requests and a live panel of what the game sees, beside
// which the manager is started by hand. Tests drive the same game through messages to its game
// window; with --script it runs the manager beside itself and writes a timeline of what it saw;
// with --check it is the integrators' field check, and with --change-mode the other program that
// the check has change the display mode.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "common/dpi.h"
#include "common/process.h"
#include "standin/field_check.h"
#include "standin/script.h"
#include "standin/standin_game.h"

int wmain(int argc, wchar_t** argv) {
    using namespace tolvera::wine;
    StandinOptions options;
    std::wstring error;
    if (!ParseStandinOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tolvera_standin: %s\n", Narrow(error).c_str());
        return 2;
    }
    if (options.change_mode) {
        return ChangeModeForCheck(options);
    }
    // As a game declares it, before its first window; a game that cannot be what the test asks
    // for would make the test look at another game.
    if (options.dpi.has_value() && !TakeProcessAwareness(*options.dpi)) {
        std::fprintf(stderr, "tolvera_standin: cannot be made %ls (error %lu)\n",
                     Describe(*options.dpi).c_str(), GetLastError());
        return 4;
    }
    StandinGame game(options);
    if (!game.Create(GetModuleHandleW(nullptr))) {
        std::fprintf(stderr, "tolvera_standin: cannot create the windows (error %lu)\n",
                     GetLastError());
        return 3;
    }
    // The scripted walk and the field check drive the game from a thread of their own; the
    // workbench and the tests' double need only the game's messages.
    using Job = int (*)(const StandinOptions&, HWND, HWND, Timeline&);
    const Job job = options.scripted ? &RunScript : options.check ? &RunFieldCheck : nullptr;
    int job_result = 0;
    std::thread job_thread;
    if (job != nullptr) {
        job_thread = std::thread([&] {
            job_result = job(options, game.GameWindow(), game.SignalWindow(), game.GetTimeline());
        });
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (job_thread.joinable()) {
        job_thread.join();
    }
    return job_result;
}
