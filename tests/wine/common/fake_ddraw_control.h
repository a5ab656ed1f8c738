// The control block of the test-only ddraw.dll: a named shared block that the test creates
// and names in the manager's environment; the dll reads it at every call, so a test can
// change its answers while the manager runs. Without the variable the dll passes through.
#pragma once

#include <windows.h>

namespace tolvera::wine {

inline constexpr const wchar_t* kFakeDdrawControlVariable = L"TOLVERA_FAKEDDRAW_CONTROL";
inline constexpr LONG kEveryCall = -1;

struct FakeDdrawControl {
    // Answers; DD_OK (0) passes the call on to the system's DirectDraw.
    volatile LONG create_result;
    volatile LONG exclusive_level_result;
    volatile LONG normal_level_result;
    volatile LONG display_mode_result;
    volatile LONG test_level_result;
    // How many of the next calls give create_result and test_level_result: N for the next N,
    // counted down by the dll to 0, after which the calls pass through again; kEveryCall for
    // every one. FakeDdraw::Create starts both at kEveryCall.
    volatile LONG create_count;
    volatile LONG test_level_count;
    // Windows' DirectDraw as the dll plays it, where set to 1: the exclusive level reported
    // lost (DDERR_NOEXCLUSIVEMODE) while its window is not the foreground window, as Windows'
    // does in the window's own process; Wine's never does across processes.
    volatile LONG lost_while_away;
    // Counted up by the test each time another program changes the mode: an exclusive object
    // whose mode was set before the latest change answers DDERR_WRONGMODE, as Windows' does.
    // Wine's never does, and under Wine another program's change of depth is seen by no other
    // process.
    volatile LONG foreign_mode_changes;
    // What the dll saw.
    volatile LONG creates;
    volatile LONG exclusive_levels;
    volatile LONG normal_levels;
    volatile LONG display_modes;
    volatile LONG tests;
    volatile LONG lost_answers;        // DDERR_NOEXCLUSIVEMODE for the foreground
    volatile LONG wrong_mode_answers;  // DDERR_WRONGMODE for a foreign change
    volatile LONG objects_alive;
};

}  // namespace tolvera::wine
