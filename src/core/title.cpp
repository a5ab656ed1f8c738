/*
 * Narrows a view of the path to the bare name, then copies that into a Title.
 */
#include "core/title.h"

#include <cwctype>

namespace tolvera {

Title ApplicationTitle(std::wstring_view module_path) {
    std::wstring_view name = module_path;
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // Searched only once the folder is gone, so D:\v1.2\Ab.exe gives Ab.
    const auto dot = name.find(L'.');
    if (dot != std::wstring_view::npos) {
        name.remove_suffix(name.size() - dot);
    }
    Title title;
    // A longer name is truncated, so text_ keeps its final zero for c_str().
    for (std::size_t i = 0; i < name.size() && i < Title::kCapacity; ++i) {
        const wchar_t c = name[i];
        title.text_[i] =
            i == 0 ? c : static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
        title.length_ = i + 1;
    }
    return title;
}

}  // namespace tolvera
