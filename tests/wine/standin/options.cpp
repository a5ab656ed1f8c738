/*
 * Turns the command line into StandinOptions, leaving the defaults for options not given. Each
 * argument is split into name and value and tried against the known options; a value that its
 * parser refuses matches no branch and ends in the same error as an unknown name. Rules between
 * options are checked after the loop, so their order on the command line does not matter. On
 * failure the options may already be partly filled.
 */
#include "standin/options.h"

#include <cwchar>

#include "common/process.h"

namespace tolvera::wine {
namespace {

bool ParsePoint(const std::wstring& text, POINT& point) {
    long x = 0;
    long y = 0;
    wchar_t rest = 0;
    // The extra %lc catches trailing text: "10,20" converts 2 fields and passes, "10,20x" converts
    // 3 and "10" only 1, so both are refused and `point` stays as it was.
    if (std::swscanf(text.c_str(), L"%ld,%ld%lc", &x, &y, &rest) != 2) {
        return false;
    }
    point = {x, y};
    return true;
}

bool ParseMode(const std::wstring& text, DEVMODEW& mode) {
    unsigned long width = 0;
    unsigned long height = 0;
    unsigned long bpp = 0;
    wchar_t rest = 0;
    if (std::swscanf(text.c_str(), L"%lux%lux%lu%lc", &width, &height, &bpp, &rest) != 3) {
        return false;
    }
    mode = DEVMODEW{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bpp;
    // dmFields tells ChangeDisplaySettingsExW which members count; the refresh rate is not among
    // them, so the mode does not ask for one.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return true;
}

bool ParseFactor(const std::wstring& text, double& factor) {
    wchar_t rest = 0;
    double value = 0;
    // Written as !(value >= 1) so that NaN is refused along with factors below 1, such as 0.5.
    if (std::swscanf(text.c_str(), L"%lf%lc", &value, &rest) != 1 || !(value >= 1)) {
        return false;
    }
    factor = value;
    return true;
}

}  // namespace

bool ParseStandinOptions(int argc, wchar_t** argv, StandinOptions& options, std::wstring& error) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto [name, value] = SplitOption(arg);
        if (name == L"--signal" && ParsePoint(value, options.signal)) {
            continue;
        }
        if (name == L"--game-at" && ParsePoint(value, options.game)) {
            continue;
        }
        if (name == L"--change-mode" && ParseMode(value, options.mode)) {
            options.change_mode = true;
            continue;
        }
        if (name == L"--bound-factor" && ParseFactor(value, options.bound_factor)) {
            continue;
        }
        if (name == L"--dpi" && ParseDpiKind(value).has_value()) {
            options.dpi = ParseDpiKind(value);
            continue;
        }
        // Options without a value are compared as the whole argument, so "--no-signal=1" is
        // refused.
        if (arg == L"--no-signal") {
            options.with_signal = false;
        } else if (arg == L"--signal-visible") {
            options.signal_visible = true;
        } else if (arg == L"--check") {
            options.check = true;
        } else if (arg == L"--script") {
            options.scripted = true;
        } else if (name == L"--manager" && !value.empty()) {
            options.manager = ToWindowsPath(value);
        } else if (name == L"--timeline" && !value.empty()) {
            options.timeline = ToWindowsPath(value);
        } else if (name == L"--shot-ready" && !value.empty()) {
            options.shot_ready = ToWindowsPath(value);
        } else if (name == L"--shot-done" && !value.empty()) {
            options.shot_done = ToWindowsPath(value);
        } else if (arg == L"--switch-away") {
            options.switch_away = true;
        } else if (name == L"--shots" && !value.empty()) {
            options.shots = ToWindowsPath(value);
        } else {
            error = L"unknown or malformed option: " + arg;
            return false;
        }
    }
    // The game runs at most one job beside its message loop, so the two cannot be combined.
    if (options.scripted && options.check) {
        error = L"--script and --check exclude each other";
        return false;
    }
    if (options.scripted && options.manager.empty()) {
        error = L"--script needs --manager=PATH";
        return false;
    }
    return true;
}

}  // namespace tolvera::wine
