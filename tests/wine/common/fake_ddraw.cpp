/*
 * Prepares a test's use of the fake dll: a registry value that steers Wine's choice of dll for as
 * long as an object lives, and a named shared block with its starting counts. The test and the dll
 * work on the same memory, so Counters shows the tallies as they stand at the moment of the call.
 */
#include "common/fake_ddraw.h"

namespace tolvera::wine {

// The key takes only the file name. For a bare name find_last_of gives npos, and npos + 1 wraps to
// 0, which keeps the whole string.
ScopedDllOverride::ScopedDllOverride(const std::wstring& program, const wchar_t* dll,
                                     const wchar_t* order)
    : key_(L"Software\\Wine\\AppDefaults\\" + program.substr(program.find_last_of(L"\\/") + 1) +
           L"\\DllOverrides"),
      dll_(dll) {
    // The size is in bytes and includes the terminator: "native,builtin" has 14 characters, so (14
    // + 1) * 2 = 30.
    const DWORD bytes = static_cast<DWORD>((wcslen(order) + 1) * sizeof(wchar_t));
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), dll_.c_str(), REG_SZ, order, bytes) ==
           ERROR_SUCCESS;
}

ScopedDllOverride::~ScopedDllOverride() {
    if (set_) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), dll_.c_str());
    }
}

FakeDdraw FakeDdraw::Create() {
    static int blocks = 0;
    FakeDdraw fake;
    // The process id separates test programs running at once, the counter the blocks within one:
    // the first block of process 1234 ends in ".1234.1".
    fake.name_ = L"Local\\TolveraFakeDdraw." + std::to_wstring(GetCurrentProcessId()) + L"." +
                 std::to_wstring(++blocks);
    fake.block_ = SharedBlock<FakeDdrawControl>::Create(fake.name_.c_str());
    // Windows hands out a new mapping filled with zeros, so the answers already read DD_OK and
    // only the two counts need a value.
    if (fake.block_) {
        fake->create_count = kEveryCall;
        fake->test_level_count = kEveryCall;
    }
    return fake;
}

std::string FakeDdraw::Counters() const {
    if (!block_) {
        return "no control block";
    }
    return "creates " + std::to_string(block_->creates) + ", exclusive levels " +
           std::to_string(block_->exclusive_levels) + ", normal levels " +
           std::to_string(block_->normal_levels) + ", display modes " +
           std::to_string(block_->display_modes) + ", level tests " +
           std::to_string(block_->tests) + " (lost " + std::to_string(block_->lost_answers) +
           ", wrong mode " + std::to_string(block_->wrong_mode_answers) + "), objects alive " +
           std::to_string(block_->objects_alive);
}

}  // namespace tolvera::wine
