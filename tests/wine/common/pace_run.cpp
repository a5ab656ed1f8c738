/*
 * Runs the probe against a window of this process, reads back the figures it wrote to a temporary
 * file, and holds the factor by which time bounds are scaled. MeasurePace does not set that
 * factor: its caller has to derive one from the figures and pass it to SetBoundFactor before the
 * bounds are used.
 */
#include "common/pace_run.h"

#include <cstdio>

#include "common/plain_window.h"
#include "common/process.h"

namespace tolvera::wine {
namespace {

// Under emulation the probe's three objects take some 10 s.
constexpr DWORD kProbeTimeoutMs = 120000;

double g_factor = 1;

std::wstring TemporaryFile() {
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    // With 0 as its number GetTempFileNameW also creates the file, to reserve the name, so the
    // caller has to delete it.
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"tpc", 0, path) == 0) {
        return {};
    }
    return path;
}

std::string ReadText(const std::wstring& path) {
    std::string text;
    if (FILE* file = _wfopen(path.c_str(), L"r"); file != nullptr) {
        char buffer[256];
        // Reads at most 255 characters and ignores the rest; the string takes its length from
        // fread's count, so the buffer needs no terminator.
        text.assign(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, file));
        std::fclose(file);
    }
    return text;
}

}  // namespace

std::optional<pace::Figures> MeasurePace(const std::wstring& probe, std::wstring& error) {
    const std::wstring out = TemporaryFile();
    if (out.empty()) {
        error = L"no temporary file for the probe's figures";
        return std::nullopt;
    }
    // Window handles are valid across processes, so the probe can be given this one as hex text.
    // The window has to stay alive until the probe has ended.
    const UniqueWindow window = CreatePlainWindow(L"TolveraPaceWindow", L"pace",
                                                  WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 200, 200});
    wchar_t arguments[MAX_PATH + 64];
    std::swprintf(arguments, std::size(arguments), L"--window=%llx \"--out=%ls\"",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window.get())),
                  out.c_str());
    std::optional<pace::Figures> figures;
    ChildProcess child = ChildProcess::Start(probe, arguments, {}, &error);
    if (child) {
        const std::optional<DWORD> code = child.WaitForExit(kProbeTimeoutMs);
        if (code == 0u) {
            figures = pace::ParseFigures(ReadText(out));
        }
        // An exit code of 0 can still arrive here, when the file's text did not parse; the message
        // then says "failed with code 0".
        if (!figures) {
            error =
                code ? L"the probe failed with code " + std::to_wstring(*code)
                     : L"the probe did not end within " + std::to_wstring(kProbeTimeoutMs) + L" ms";
        }
    }
    DeleteFileW(out.c_str());
    // A null mode with no flags returns the display to the settings stored in the registry,
    // whether or not the probe succeeded.
    ChangeDisplaySettingsW(nullptr, 0);
    return figures;
}

void SetBoundFactor(double factor) {
    g_factor = factor;
}

double BoundFactor() {
    return g_factor;
}

DWORD Bound(DWORD player_ms) {
    return pace::Scale(player_ms, g_factor);
}

std::string Within(DWORD player_ms) {
    std::string text = std::to_string(player_ms) + " ms";
    if (Bound(player_ms) != player_ms) {
        text += " (" + std::to_string(Bound(player_ms)) + " ms in this run)";
    }
    return text;
}

}  // namespace tolvera::wine
