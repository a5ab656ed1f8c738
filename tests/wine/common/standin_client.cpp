#include "common/standin_client.h"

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
                   kStandinStartTimeoutMs)) {
        error = L"the stand-in's game window did not appear";
        return false;
    }
    game_ = FindProcessWindow(kGameClass, kGameTitle, id);
    block_ = SharedBlock<GameReading>::Open(StandinBlockName(id).c_str());
    if (!block_) {
        error = L"the stand-in's reading block is missing";
        return false;
    }
    return true;
}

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

std::optional<GameReading> Standin::Read() const {
    LRESULT sequence = 0;
    if (!block_ || !Send(kStandinRead, 0, 0, &sequence)) {
        return std::nullopt;
    }
    GameReading reading = *block_.get();
    if (reading.sequence != static_cast<std::uint32_t>(sequence)) {
        return std::nullopt;
    }
    return reading;
}

}  // namespace tolvera::wine
