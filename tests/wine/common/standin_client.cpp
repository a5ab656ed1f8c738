#include "common/standin_client.h"

#include <algorithm>
#include <iterator>

#include "common/pace_run.h"
#include "core/identities.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kSendTimeoutMs = 3000;

}  // namespace

bool Standin::Start(const std::wstring& program, const std::wstring& arguments,
                    std::wstring& error) {
    process_ = ChildProcess::Start(program, arguments, {}, &error);
    if (!process_) {
        return false;
    }
    const DWORD id = process_.Id();
    if (!WaitUntil([&] { return FindProcessWindow(kGameClass, kGameTitle, id) != nullptr; },
                   Bound(kStandinStartTimeoutMs))) {
        error = L"the stand-in's game window did not appear";
        return false;
    }
    game_ = FindProcessWindow(kGameClass, kGameTitle, id);
    block_ = SharedBlock<GameReading>::Open(StandinBlockName(id).c_str());
    panel_ = SharedBlock<PanelReading>::Open(StandinPanelBlockName(id).c_str());
    if (!block_ || !panel_) {
        error = L"the stand-in's reading blocks are missing";
        return false;
    }
    return true;
}

// False means no answer: the call failed, timed out or found the window hung. An answer of 0 still
// returns true and reaches the caller through `result`.
bool Standin::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(game_, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                            &answer) == 0) {
        return false;
    }
    if (result != nullptr) {
        *result = static_cast<LRESULT>(answer);
    }
    return true;
}

// The stand-in fills the block and answers with the filling's sequence number; a block that
// does not carry it was filled for another caller meanwhile.
template <typename Reading>
std::optional<Reading> Standin::ReadBlock(UINT message, const SharedBlock<Reading>& block) const {
    LRESULT sequence = 0;
    if (!block || !Send(message, 0, 0, &sequence)) {
        return std::nullopt;
    }
    // The copy is taken before the check, so the sequence tested is the one returned: with an
    // answer of 8 and a copy carrying 9, the result is empty.
    Reading reading = *block.get();
    if (reading.sequence != static_cast<std::uint32_t>(sequence)) {
        return std::nullopt;
    }
    return reading;
}

bool Standin::SetSignal(int left, int top) const {
    return Send(kStandinSetSignal, static_cast<WPARAM>(left), top);
}

bool Standin::TakeForeground() const {
    LRESULT result = 0;
    return Send(kStandinTakeForeground, 0, 0, &result) && result != 0;
}

bool Standin::MoveGame(int x, int y) const {
    return Send(kStandinMoveGame, static_cast<WPARAM>(x), y);
}

bool Standin::Close() const {
    return Send(kStandinClose, 0, 0);
}

// A sent message would keep the caller itself waiting during the hang.
bool Standin::Hang(DWORD ms, bool windowed_first) const {
    return PostMessageW(game_, kStandinHang, ms, windowed_first ? 1 : 0) != FALSE;
}

bool Standin::Activate() const {
    LRESULT result = 0;
    return Send(kStandinActivate, 0, 0, &result) && result != 0;
}

bool Standin::Command(WorkbenchCommand command, LPARAM away_ms) const {
    LRESULT result = 0;
    return Send(kStandinCommand, command, away_ms, &result) && result != 0;
}

bool Standin::Press(WPARAM key, bool repeated) const {
    // Bit 30 says the key was already down and the low word is a repeat count of 1, so a held key
    // gives 0x40000001.
    const LPARAM flags = repeated ? LPARAM{1} << 30 : 0;
    return PostMessageW(game_, WM_KEYDOWN, key, flags | 1);
}

bool Standin::Click(WorkbenchButton button) const {
    const RECT rect = ButtonRect(button);
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return PostMessageW(game_, WM_LBUTTONDOWN, MK_LBUTTON, point) &&
           PostMessageW(game_, WM_LBUTTONUP, 0, point);
}

std::optional<PanelReading> Standin::ReadPanel() const {
    return ReadBlock(kStandinReadPanel, panel_);
}

std::string TimelineText(const PanelReading& panel) {
    std::string text;
    // `entries` counts everything so far, while `last` keeps 12: 30 entries show 12 lines, 5 show
    // 5.
    const std::uint32_t shown = std::min<std::uint32_t>(panel.entries, std::size(panel.last));
    for (std::uint32_t i = 0; i < shown; ++i) {
        text += "\n  +" + std::to_string(panel.last[i].since_request_ms) + " ms  " +
                Narrow(panel.last[i].text);
    }
    return text;
}

std::optional<GameReading> Standin::Read() const {
    return ReadBlock(kStandinRead, block_);
}

}  // namespace tolvera::wine
