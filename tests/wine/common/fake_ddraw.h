// Running the manager's copy beside the test-only ddraw.dll: the prefix's override that makes
// Wine load that dll, and a control block of the test's own. The dll's answers are
// DirectDraw's results, by their ddraw.h names.
#pragma once

#include <ddraw.h>
#include <windows.h>

#include <string>

#include "common/fake_ddraw_control.h"
#include "common/handles.h"
#include "common/process.h"

namespace tolvera::wine {

// Makes Wine prefer the `dll` beside `program` (a path or a file name) to its own while it
// lives. Wine 8 takes WINEDLLOVERRIDES from the environment that it inherited on the Unix
// side, not from the block a Windows parent passes to CreateProcessW, so the override is set
// per program in the prefix's AppDefaults instead. Windows itself ignores the key.
class ScopedDllOverride {
public:
    explicit ScopedDllOverride(const std::wstring& program, const wchar_t* dll = L"ddraw",
                               const wchar_t* order = L"native,builtin");
    ScopedDllOverride(const ScopedDllOverride&) = delete;
    ScopedDllOverride& operator=(const ScopedDllOverride&) = delete;
    ~ScopedDllOverride();
    bool Set() const { return set_; }

private:
    std::wstring key_;
    std::wstring dll_;
    bool set_ = false;
};

// A control block under a name no other block of this process has, with every count at
// kEveryCall and every answer DD_OK: the dll passes every call through until told otherwise.
class FakeDdraw {
public:
    static FakeDdraw Create();

    explicit operator bool() const { return static_cast<bool>(block_); }
    FakeDdrawControl* operator->() const { return block_.get(); }
    FakeDdrawControl* get() const { return block_.get(); }
    // The environment that names the block to the manager.
    EnvironmentChanges Environment() const { return {{kFakeDdrawControlVariable, name_}}; }
    // Where the manager got to, from what the dll saw.
    std::string Counters() const;

private:
    std::wstring name_;
    SharedBlock<FakeDdrawControl> block_;
};

}  // namespace tolvera::wine
