// The Wine test drivers: --manager=PATH --standin=PATH [--fake-manager=PATH], then the
// GoogleTest flags.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/harness.h"

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    tolvera::wine::Programs& programs = tolvera::wine::TestPrograms();
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto [name, value] = tolvera::wine::SplitOption(arg);
        if (name == L"--manager") {
            programs.manager = tolvera::wine::ToWindowsPath(value);
        } else if (name == L"--fake-manager") {
            programs.fake_manager = tolvera::wine::ToWindowsPath(value);
        } else if (name == L"--standin") {
            programs.standin = tolvera::wine::ToWindowsPath(value);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", tolvera::wine::Narrow(arg).c_str());
            return 2;
        }
    }
    if (programs.manager.empty() || programs.standin.empty()) {
        std::fprintf(stderr,
                     "usage: tolvera_wine_e2e --manager=PATH --standin=PATH "
                     "[--fake-manager=PATH] [gtest flags]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
