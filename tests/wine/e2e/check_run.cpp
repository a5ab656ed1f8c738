#include "e2e/check_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "common/pace_run.h"

namespace tolvera::wine {

bool HasWord(const std::string& line, const std::string& word) {
    // The padding lets a word at either end of the line match, while PASS inside PASSED does not.
    return (" " + line + " ").find(" " + word + " ") != std::string::npos;
}

std::optional<std::string> CheckReport::Detail(const std::string& number,
                                               const std::string& label) const {
    const auto heading = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        // The space keeps "4" from matching the heading of "4a".
        return line.rfind(number + " ", 0) == 0;
    });
    // Steps past the heading before the first look; with no heading the loop never starts.
    for (auto line = heading; line != lines.end() && ++line != lines.end();) {
        const std::size_t text = line->find_first_not_of(' ');
        // Detail lines are indented, so text in column 0 or a blank line ends the step.
        if (text == 0 || text == std::string::npos) {
            break;  // the next step's heading, or the end of the steps
        }
        if (line->compare(text, label.size() + 1, label + " ") == 0) {
            return line->substr(text + label.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<DWORD> CheckRun::Run(const ProgramFolder& folder, const std::wstring& arguments,
                                   const EnvironmentChanges& environment) {
    std::wstring error;
    process_ = ChildProcess::Start(
        folder.Beside(kStandinName),
        L"--check --bound-factor=" + std::to_wstring(BoundFactor()) + L" " + arguments, environment,
        &error);
    EXPECT_TRUE(process_) << Narrow(error);
    // The report is read even after a timeout, so that what was written by then can still be
    // shown.
    const std::optional<DWORD> code = process_.WaitForExit(Bound(kCheckTimeoutMs));
    std::string text;
    if (std::FILE* file = _wfopen(folder.Beside(L"tolvera-check.txt").c_str(), L"rb")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
            text.append(buffer, read);
        }
        std::fclose(file);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The file is read in binary, so a CRLF ending leaves a '\r' that would stick to the last
        // word and hide it from HasWord.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        report_.lines.push_back(line);
    }
    return code;
}

void CheckRun::ExpectOutcomes(const std::vector<std::string>& failing) const {
    for (const char* number : kSteps) {
        const std::optional<std::string> step = report_.Step(number);
        // A missing step ends the comparison here, as with an empty report, which stops at step 1;
        // a wrong outcome below lets the remaining steps be compared.
        ASSERT_TRUE(step.has_value()) << "no step " << number << "\n" << report_.Text();
        const bool fails = std::find(failing.begin(), failing.end(), number) != failing.end();
        EXPECT_TRUE(HasWord(*step, fails ? "FAIL" : "PASS")) << *step << "\n" << report_.Text();
    }
}

}  // namespace tolvera::wine
