// Owning wrappers for the handles the test programs hold: the manager's own, and a few more.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "win32/handles.h"

namespace tolvera::wine {

using win32::UniqueHandle;
using win32::UniqueLibrary;
using win32::UniqueWindow;

struct ViewUnmapper {
    void operator()(void* view) const noexcept { UnmapViewOfFile(view); }
};
using UniqueView = std::unique_ptr<void, ViewUnmapper>;

// A named file mapping of one T, created or opened, and its view.
template <typename T>
class SharedBlock {
public:
    static SharedBlock Create(const wchar_t* name) {
        SharedBlock block;
        block.mapping_.reset(
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(T), name));
        block.Map();
        return block;
    }
    static SharedBlock Open(const wchar_t* name) {
        SharedBlock block;
        block.mapping_.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name));
        block.Map();
        return block;
    }
    explicit operator bool() const { return view_ != nullptr; }
    T* get() const { return static_cast<T*>(view_.get()); }
    T* operator->() const { return get(); }

private:
    void Map() {
        if (mapping_) {
            view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(T)));
        }
    }
    UniqueHandle mapping_;
    UniqueView view_;
};

}  // namespace tolvera::wine
