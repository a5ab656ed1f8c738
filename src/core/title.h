#pragma once

#include <string>
#include <string_view>

namespace tolvera {

// The application's title, which captions its message box: the executable's file name
// without its folder, cut at its first ".", every character after the first in lower case.
std::wstring ApplicationTitle(std::wstring_view module_path);

}  // namespace tolvera
