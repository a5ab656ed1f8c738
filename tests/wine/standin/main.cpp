// The stand-in game. Run without arguments it is the integrator's workbench: a visible game
// window with buttons for the game's requests and a live panel of what the game sees, beside
// which the manager is started by hand. Tests drive the same game through messages to its game
// window; with --script it runs the manager beside itself and writes a timeline of what it saw;
// with --check it is the integrators' field check, and with --change-mode the other program that
// the check has change the display mode.
#include <windows.h>

#include <cstdio>
#include <thread>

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
        return static_cast<int>(
            ChangeDisplaySettingsExW(nullptr, &options.mode, nullptr, 0, nullptr));
    }
    StandinGame game(options);
    if (!game.Create(GetModuleHandleW(nullptr))) {
        std::fprintf(stderr, "tolvera_standin: cannot create the windows (error %lu)\n",
                     GetLastError());
        return 3;
    }
    int script_result = 0;
    std::thread script;
    if (options.scripted) {
        script = std::thread([&] {
            script_result =
                RunScript(options, game.GameWindow(), game.SignalWindow(), game.GetTimeline());
        });
    } else if (options.check) {
        script = std::thread([&] {
            script_result =
                RunFieldCheck(options, game.GameWindow(), game.SignalWindow(), game.GetTimeline());
        });
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (script.joinable()) {
        script.join();
    }
    return script_result;
}
