#include "standin/script.h"

#include <cstdio>
#include <functional>
#include <string>

#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kStepTimeoutMs = 8000;

class Timeline {
public:
    explicit Timeline(const std::wstring& path) : start_(GetTickCount64()) {
        if (!path.empty()) {
            file_ = _wfopen(path.c_str(), L"wb");
        }
    }
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;
    ~Timeline() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    void Line(const std::wstring& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof(stamp), "%7.2f s  ",
                      static_cast<double>(GetTickCount64() - start_) / 1000.0);
        const std::string line = stamp + Narrow(text) + "\n";
        if (file_ != nullptr) {
            std::fputs(line.c_str(), file_);
            std::fflush(file_);
        }
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    ULONGLONG start_;
    std::FILE* file_ = nullptr;
};

// Reads the game every 10 ms, writes down every change, until `done` holds or time is up.
bool Watch(Timeline& timeline, HWND game, HWND signal, std::wstring& last,
           const std::function<bool(const GameReading&)>& done) {
    const ULONGLONG deadline = GetTickCount64() + kStepTimeoutMs;
    for (;;) {
        const GameReading reading = ReadGame(game, signal);
        const std::wstring seen = Describe(reading);
        if (seen != last) {
            timeline.Line(L"game sees " + seen);
            last = seen;
        }
        if (done(reading)) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            timeline.Line(L"  ... not reached within " + std::to_wstring(kStepTimeoutMs / 1000) +
                          L" s");
            return false;
        }
        Sleep(10);
    }
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int RunScript(const StandinOptions& options, HWND game, HWND signal) {
    Timeline timeline(options.timeline);
    std::wstring last;
    bool ok = true;
    timeline.Line(L"game window and signal window created");
    Watch(timeline, game, signal, last, [](const GameReading&) { return true; });
    const DisplayReading desktop = ReadDisplay();

    std::wstring error;
    ChildProcess manager = ChildProcess::Start(options.manager, L"", {}, &error);
    if (!manager) {
        timeline.Line(error);
        SendMessageW(game, kStandinClose, 0, 0);
        return 1;
    }
    timeline.Line(L"manager started (pid " + std::to_wstring(manager.Id()) + L")");
    const ULONGLONG deadline = GetTickCount64() + kStepTimeoutMs;
    while (FindProcessWindow(kMainFormClass, kMainFormTitle, manager.Id()) == nullptr &&
           manager.Running() && GetTickCount64() < deadline) {
        Sleep(10);
    }
    HWND main_form = FindProcessWindow(kMainFormClass, kMainFormTitle, manager.Id());
    timeline.Line(main_form == nullptr
                      ? L"manager window NOT found"
                      : (IsWindowVisible(main_form) ? L"manager window up, VISIBLE"
                                                    : L"manager window up, hidden"));
    ok = ok && main_form != nullptr;

    timeline.Line(L"signal left 1: fullscreen request");
    SendMessageW(game, kStandinSetSignal, 1, 0);
    const RECT placement = FullscreenPlacement();
    const bool fullscreen = Watch(timeline, game, signal, last, [&placement](const GameReading& r) {
        return r.display.width == static_cast<int>(kFullscreenWidth) && r.topmost && r.foreground &&
               EqualRect(&r.window, &placement);
    });
    ok = ok && fullscreen;
    if (fullscreen && !options.shot_ready.empty()) {
        if (std::FILE* ready = _wfopen(options.shot_ready.c_str(), L"wb"); ready != nullptr) {
            std::fclose(ready);
        }
        const ULONGLONG shot_deadline = GetTickCount64() + 20000;
        while (!options.shot_done.empty() && !FileExists(options.shot_done) &&
               GetTickCount64() < shot_deadline) {
            Sleep(20);
        }
        timeline.Line(L"screenshot taken");
    }

    timeline.Line(L"signal left 0: windowed request");
    SendMessageW(game, kStandinSetSignal, 0, 0);
    ok = Watch(timeline, game, signal, last,
               [&desktop](const GameReading& r) {
                   const RECT windowed = WindowedPlacement();
                   return r.display == desktop && EqualRect(&r.window, &windowed) && !r.topmost;
               }) &&
         ok;

    timeline.Line(L"game closes its windows");
    SendMessageW(game, kStandinClose, 0, 0);
    const std::optional<DWORD> code = manager.WaitForExit(kStepTimeoutMs);
    if (code.has_value()) {
        timeline.Line(L"manager exited with code " + std::to_wstring(*code) + L"; display " +
                      Describe(ReadDisplay()));
    } else {
        timeline.Line(L"manager still running; ended by the stand-in");
    }
    ok = ok && code == 0u && ReadDisplay() == desktop;
    timeline.Line(ok ? L"every step seen through" : L"SOME STEPS FAILED");
    return ok ? 0 : 1;
}

}  // namespace tolvera::wine
