// Functions that older Windows versions lack, looked up when first needed, so that a test program
// imports no more than it did and runs wherever the manager does.
#pragma once

#include <windows.h>

#include "common/handles.h"

namespace tolvera::wine {

// Only System32 is searched, so that no DLL beside the program can stand in for Windows' own.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name)
        : library_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    template <typename Function>
    Function* Find(const char* name) const {
        if (!library_) {
            return nullptr;
        }
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(GetProcAddress(library_.get(), name)));
    }

private:
    UniqueLibrary library_;
};

// In a module the program has loaded already (user32, ntdll).
template <typename Function>
Function* FindLoaded(const wchar_t* module, const char* name) {
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded == nullptr
               ? nullptr
               : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

}  // namespace tolvera::wine
