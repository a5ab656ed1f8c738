/*
 * Drives one scripted run against the manager from a thread other than the game's. RunScript
 * starts the manager, then sends each request to the game window as a blocking message and polls a
 * GameWatch until the expected state has settled. Progress goes to the timeline shared with the
 * game's thread, and small files let an outside process take screenshots between steps. Once the
 * manager has started, a failed step lowers the result but does not end the run, so the later
 * steps are still recorded and the game is still closed.
 */
#include "standin/script.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/game_states.h"
#include "common/manager.h"
#include "common/process.h"
#include "common/readings.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kStepTimeoutMs = 8000;
constexpr DWORD kShotTimeoutMs = 20000;
// Time for the panel to show the last change and for Wine to put it on the screen.
constexpr DWORD kShotSettleMs = 400;

// Waits until `done` has held for what the game sees throughout the watch's settling time, or
// time is up; the game's thread writes the changes down meanwhile.
template <typename Condition>
bool WaitFor(Timeline& timeline, GameWatch& watch, Condition done) {
    if (watch.UntilSettled(done, kStepTimeoutMs)) {
        return true;
    }
    timeline.Note(L"  ... not reached within " + std::to_wstring(kStepTimeoutMs / 1000) + L" s");
    return false;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::wstring& path, const std::string& content = {}) {
    if (std::FILE* file = _wfopen(path.c_str(), L"wb"); file != nullptr) {
        std::fputs(content.c_str(), file);
        std::fclose(file);
    }
}

// Gives up silently after 20 s: a screenshot that nobody takes delays the run but does not fail
// it.
void WaitForFile(const std::wstring& path) {
    const ULONGLONG deadline = GetTickCount64() + kShotTimeoutMs;
    while (!FileExists(path) && GetTickCount64() < deadline) {
        Sleep(20);
    }
}

// Leaves NAME.ready (holding the screen's size, "800x600") in the shots folder and waits for
// NAME.done from whoever takes the screenshot.
void Shot(const StandinOptions& options, Timeline& timeline, const wchar_t* name) {
    if (options.shots.empty()) {
        return;
    }
    Sleep(kShotSettleMs);
    const std::wstring base = options.shots + L"\\" + name;
    const DisplayReading display = ReadDisplay();
    // Written under another name first, so the reader never sees a half-written file.
    Touch(base + L".part",
          std::to_string(display.screen_cx) + "x" + std::to_string(display.screen_cy));
    MoveFileExW((base + L".part").c_str(), (base + L".ready").c_str(), MOVEFILE_REPLACE_EXISTING);
    WaitForFile(base + L".done");
    timeline.Note(std::wstring(L"screenshot ") + name);
}

// SendMessageW returns only after the game's thread has handled the command, so the request is in
// the timeline before the script starts waiting. It needs that thread to be pumping messages.
void Command(HWND game, WorkbenchCommand command, LPARAM away_ms = 0) {
    SendMessageW(game, kStandinCommand, command, away_ms);
}

}  // namespace

int RunScript(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline) {
    bool ok = true;
    timeline.Note(L"game window and signal window created");
    const GameStates states = GameStates::OfThisDesktop();
    GameWatch watch([game, signal] { return std::optional<GameReading>(ReadGame(game, signal)); });

    std::wstring error;
    ChildProcess manager = ChildProcess::Start(options.manager, L"", {}, &error);
    if (!manager) {
        timeline.Note(error);
        SendMessageW(game, kStandinClose, 0, 0);
        return 1;
    }
    timeline.Note(L"manager started (pid " + std::to_wstring(manager.Id()) + L")");
    const HWND main_form = WaitForMainForm(manager, kStepTimeoutMs);
    timeline.Note(main_form == nullptr
                      ? L"manager window NOT found"
                      : (IsWindowVisible(main_form) ? L"manager window up, VISIBLE"
                                                    : L"manager window up, hidden"));
    ok = ok && main_form != nullptr;
    Shot(options, timeline, L"start");

    Command(game, kCommandFullscreen);
    const bool fullscreen = WaitFor(timeline, watch, states.In(GameState::Fullscreen));
    ok = ok && fullscreen;
    if (fullscreen && !options.shot_ready.empty()) {
        Touch(options.shot_ready);
        if (!options.shot_done.empty()) {
            WaitForFile(options.shot_done);
        }
        timeline.Note(L"screenshot taken");
    }
    if (fullscreen) {
        Shot(options, timeline, L"fullscreen");
    }

    if (options.switch_away && fullscreen) {
        // A negative time is passed on as it is and logged without a duration; 0 would be replaced
        // by the default time away.
        Command(game, kCommandSwitchAway, -1);
        const bool hidden = WaitFor(timeline, watch, [&states](const GameReading& r) {
            return states.IsHidden(r) && !r.foreground;
        });
        ok = ok && hidden;
        Shot(options, timeline, L"away");
        Command(game, kCommandComeBack);
        // The wait stands left of && so that it runs even when an earlier step has failed; the
        // other way round the next commands would follow without waiting for this state.
        ok = WaitFor(timeline, watch, states.In(GameState::Fullscreen)) && ok;
        Shot(options, timeline, L"back");
    }

    Command(game, kCommandWindowed);
    ok = WaitFor(timeline, watch, states.In(GameState::Windowed)) && ok;
    Shot(options, timeline, L"windowed");

    Command(game, kCommandClose);
    const std::optional<DWORD> code = manager.WaitForExit(kStepTimeoutMs);
    if (code.has_value()) {
        timeline.Note(L"manager exited with code " + std::to_wstring(*code) + L"; display " +
                      Describe(ReadDisplay()));
    } else {
        timeline.Note(L"manager still running; ended by the stand-in");
    }
    // An empty code never equals 0u, so a manager that is still running fails the run; so does a
    // display left in another mode than the desktop's.
    ok = ok && code == 0u && states.IsDesktopMode(ReadDisplay());
    Shot(options, timeline, L"end");
    timeline.Note(ok ? L"every step seen through" : L"SOME STEPS FAILED");
    return ok ? 0 : 1;
}

}  // namespace tolvera::wine
