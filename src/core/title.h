#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tolvera {

// Held in place: the manager allocates nothing for it.
class Title {
public:
    static constexpr std::size_t kCapacity = 260;

    const wchar_t* c_str() const { return text_.data(); }
    std::wstring_view view() const { return {text_.data(), length_}; }

private:
    friend Title ApplicationTitle(std::wstring_view module_path);
    std::array<wchar_t, kCapacity + 1> text_{};
    std::size_t length_ = 0;
};

// The application's title, which captions its message box: the executable's file name
// without its folder, cut at its first ".", every character after the first in lower case.
Title ApplicationTitle(std::wstring_view module_path);

}  // namespace tolvera
