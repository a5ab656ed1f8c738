/*
 * Checks ApplicationTitle against a table of paths and expected titles, one test per row.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/title.h"

namespace tolvera {
namespace {

struct TitleCase {
    const wchar_t* path;
    const wchar_t* title;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TitleCase;
// failure output then shows the path, with each character past ASCII as '?'.
void PrintTo(const TitleCase& row, std::ostream* out) {
    for (const wchar_t* c = row.path; *c != 0; ++c) {
        *out << (*c < 0x80 ? static_cast<char>(*c) : '?');
    }
}

class ApplicationTitleRule : public ::testing::TestWithParam<TitleCase> {};

// Only dots after the last separator count, and the first letter keeps its case:
// C:\Games.d\tolvera gives tolvera, a.b.c gives a, and .hidden gives an empty title.
TEST_P(ApplicationTitleRule, FileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    EXPECT_EQ(ApplicationTitle(GetParam().path).view(), std::wstring_view(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Title, ApplicationTitleRule,
                         ::testing::Values(TitleCase{L"C:\\Games\\TolveraManager.exe",
                                                     L"Tolveramanager"},
                                           TitleCase{L"a.b.c", L"a"},
                                           TitleCase{L"TolveraManager.exe", L"Tolveramanager"},
                                           TitleCase{L"C:/Games/TOLVERA.EXE", L"Tolvera"},
                                           TitleCase{L"C:\\Games.d\\tolvera", L"tolvera"},
                                           TitleCase{L"C:\\Games\\.hidden", L""},
                                           TitleCase{L"x", L"x"}, TitleCase{L"", L""}));

}  // namespace
}  // namespace tolvera
