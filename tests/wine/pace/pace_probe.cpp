// Times, in a process of the manager's own build and under the same emulator, what the manager's
// reactions are made of: exclusive DirectDraw objects with the fullscreen mode on another
// process's window, and messages to that window. The Wine test drivers start it before their
// cases and scale their bounds by how it compares with the reference figures.
//
//   tolvera_pace_probe --window=HEX --out=PATH
//
// Writes "first_object_ms object_ms round_trip_us" to PATH; exit code 0 when all were measured.
#include <ddraw.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "core/identities.h"
#include "pace.h"

namespace {

constexpr int kObjects = 3;
constexpr int kRoundTrips = 200;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

void PumpWaiting() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// One object as a return of the game makes it under Wine: created, the fullscreen mode set,
// exclusive on `window`, released. The mode goes first, as the manager's Wine layer sets it:
// the other order makes Wine's default renderer wait 4 s in every mode change. Negative when a
// call failed.
double TimeObject(HWND window) {
    const LARGE_INTEGER start = Now();
    Microsoft::WRL::ComPtr<IDirectDraw7> object;
    if (DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(object.GetAddressOf()),
                           IID_IDirectDraw7, nullptr) != DD_OK) {
        return -1;
    }
    if (object->SetDisplayMode(tolvera::kFullscreenWidth, tolvera::kFullscreenHeight,
                               tolvera::kFullscreenBpp, tolvera::kFullscreenRefresh, 0) != DD_OK) {
        return -1;
    }
    if (object->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK) {
        return -1;
    }
    object.Reset();
    const double elapsed = Milliseconds(start, Now());
    PumpWaiting();
    return elapsed;
}

// The median of round trips to `window`, in microseconds; negative when one failed.
double TimeRoundTrips(HWND window) {
    std::vector<double> times;
    for (int i = 0; i < kRoundTrips; ++i) {
        const LARGE_INTEGER start = Now();
        WINDOWINFO info{};
        info.cbSize = sizeof(info);
        if (GetWindowInfo(window, &info) == 0 ||
            FindWindowW(L"TolveraPaceWindow", nullptr) == nullptr) {
            return -1;
        }
        times.push_back(1000.0 * Milliseconds(start, Now()));
    }
    std::nth_element(times.begin(), times.begin() + kRoundTrips / 2, times.end());
    return times[kRoundTrips / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HWND window = nullptr;
    std::wstring out;
    for (int i = 1; i < argc; ++i) {
        if (std::wcsncmp(argv[i], L"--window=", 9) == 0) {
            window = reinterpret_cast<HWND>(
                static_cast<UINT_PTR>(std::wcstoull(argv[i] + 9, nullptr, 16)));
        } else if (std::wcsncmp(argv[i], L"--out=", 6) == 0) {
            out = argv[i] + 6;
        }
    }
    if (window == nullptr || out.empty()) {
        std::fprintf(stderr, "usage: tolvera_pace_probe --window=HEX --out=PATH\n");
        return 2;
    }
    tolvera::pace::Figures figures;
    figures.round_trip_us = TimeRoundTrips(window);
    std::array<double, kObjects> objects{};
    for (double& object : objects) {
        object = TimeObject(window);
    }
    ChangeDisplaySettingsW(nullptr, 0);
    figures.first_object_ms = objects[0];
    figures.object_ms = std::min(objects[1], objects[2]);
    if (figures.round_trip_us <= 0 || *std::min_element(objects.begin(), objects.end()) <= 0) {
        return 1;
    }
    FILE* file = _wfopen(out.c_str(), L"w");
    if (file == nullptr) {
        return 1;
    }
    std::fputs(tolvera::pace::FormatFigures(figures).c_str(), file);
    std::fclose(file);
    return 0;
}
