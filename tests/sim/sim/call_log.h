// One ordered record of every platform call the manager makes on the simulated desktop.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace tolvera::sim {

class CallLog {
public:
    void Add(std::string entry);
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    void Clear();

    // Entries that begin with `prefix`.
    std::size_t Count(std::string_view prefix) const;
    // The first entry at or after `from` that begins with `prefix`, or npos.
    std::size_t Find(std::string_view prefix, std::size_t from = 0) const;
    // The entries from `from` on that begin with one of the prefixes, in their order.
    std::vector<std::string> Only(std::initializer_list<std::string_view> prefixes,
                                  std::size_t from = 0) const;
    std::vector<std::string> Since(std::size_t from) const;
    std::string Dump(std::size_t from = 0) const;

    // After the program end nothing may call the platform any more; calls made anyway are
    // kept apart so that a test can tell.
    void MarkProgramEnd();
    bool ProgramEnded() const { return ended_; }
    const std::vector<std::string>& AfterEnd() const { return after_end_; }

private:
    std::vector<std::string> entries_;
    std::vector<std::string> after_end_;
    bool ended_ = false;
};

// ASCII rendering of a wide string for the log; a null string is "*".
std::string Narrow(const wchar_t* text);
std::string Narrow(std::wstring_view text);
std::string Hex(std::uint64_t value);

}  // namespace tolvera::sim
