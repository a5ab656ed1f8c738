#include "core/title.h"

#include <cwctype>

namespace tolvera {

std::wstring ApplicationTitle(std::wstring_view module_path) {
    const auto slash = module_path.find_last_of(L"\\/");
    std::wstring_view name =
        slash == std::wstring_view::npos ? module_path : module_path.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    std::wstring title(name);
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(title[i])));
    }
    return title;
}

}  // namespace tolvera
