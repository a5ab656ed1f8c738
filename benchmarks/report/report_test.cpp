// The report's decisions: which figures meet their targets, what fails a run, and how the
// records are read back and laid out.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tolvera::bench {
namespace {

// Uses the key as the figure's name too, and writes shown and target from the numbers with one
// decimal. A NAN value comes out as "n/a", which the Judge cases below rely on. The unit, the note
// and the reference value keep their defaults.
Record Figure(const std::string& key, double value, double limit, int failures = 0) {
    Record record;
    record.key = key;
    record.figure = key;
    record.value = value;
    record.limit = limit;
    record.failures = failures;
    record.shown = Fixed(value, 1);
    record.target = "<= " + Fixed(limit, 1);
    record.reference = "-";
    return record;
}

struct DecideCase {
    const char* name;
    double value;
    double limit;
    int failures;
    Verdict expected;
};

// Covers each side of the bound and both ways to have nothing to judge, a NAN value and a NAN
// limit. 1.1000001 is 1e-7 over, more than the 1e-9 Decide forgives, while 0.1 * 3 differs from
// 0.3 in its last bits and passes. 400 under 574.2 still misses, because one failed sample is
// enough.
const DecideCase kDecideCases[] = {
    {"below", 0.86, 1.10, 0, Verdict::Met},
    {"at the bound", 1.10, 1.10, 0, Verdict::Met},
    {"just above the bound", 1.1000001, 1.10, 0, Verdict::Missed},
    {"one message a second against none", 0.5, 0, 0, Verdict::Missed},
    {"no message", 0, 0, 0, Verdict::Met},
    {"within the bound but a sample timed out", 400, 574.2, 1, Verdict::Missed},
    {"not taken", NAN, 16, 0, Verdict::None},
    {"no reference to judge by", 13, NAN, 0, Verdict::None},
    {"no target at all", 6.48, NAN, 0, Verdict::None},
    // A mean of 22 requests over 5 ticks against the reference's equal mean of 44 over 10.
    {"equal means summed differently", 0.1 * 3, 0.3, 0, Verdict::Met},
};

TEST(Decide, JudgesTheFigureByItsLimit) {
    for (const DecideCase& c : kDecideCases) {
        EXPECT_EQ(Decide(Figure("x", c.value, c.limit, c.failures)), c.expected) << c.name;
    }
}

TEST(Decide, ExeSizeBoundIsExactToTheByte) {
    // 100 * 1024 bytes is exactly 100 KiB. One byte more is about 0.001 KiB over, which the one
    // decimal of the shown text hides but the verdict does not.
    EXPECT_EQ(Decide(ExeSizeRecord("a.exe", 100 * 1024)), Verdict::Met);
    EXPECT_EQ(Decide(ExeSizeRecord("a.exe", 100 * 1024 + 1)), Verdict::Missed);
    const Record size = ExeSizeRecord("build/a.exe", 29696);
    EXPECT_EQ(size.shown, "29.0 KiB (29696 bytes)");
    EXPECT_EQ(size.note, "build/a.exe");
}

struct ImportsCase {
    const char* name;
    const char* objdump;
    const char* shown;
    const char* note;
    Verdict expected;
};

// The texts copy the shape of objdump's import listing, tabs included. The vma line has other
// words in the first two places and adds no DLL; the last case has the right words one place too
// late, so nothing is found and the count stays 0.
const ImportsCase kImportsCases[] = {
    {"system DLLs only, sorted and in lower case",
     "\tDLL Name: USER32.dll\n\tvma:  Hint/Ord Member-Name\n\tDLL Name: KERNEL32.dll\n"
     "\tDLL Name: msvcrt.dll\n\tDLL Name: DDRAW.dll\n",
     "ddraw.dll kernel32.dll msvcrt.dll user32.dll", "", Verdict::Met},
    {"one beyond the system", "\tDLL Name: KERNEL32.dll\n\tDLL Name: ADVAPI32.dll\n",
     "advapi32.dll kernel32.dll", "beyond the system: advapi32.dll", Verdict::Missed},
    {"a line that only mentions a name", "The DLL Name: table\n", "", "", Verdict::Met},
};

TEST(ImportsRecord, NamesTheDllsBeyondTheSystems) {
    for (const ImportsCase& c : kImportsCases) {
        const Record record = ImportsRecord(c.objdump);
        EXPECT_EQ(record.shown, c.shown) << c.name;
        EXPECT_EQ(record.note, c.note) << c.name;
        EXPECT_EQ(Decide(record), c.expected) << c.name;
    }
}

struct JudgeCase {
    const char* name;
    int driver_status;
    int i686_status;
    std::size_t wine_records;
    std::vector<Record> rows;
    int status;
    std::vector<std::string> lines;
};

TEST(Judge, FailsOnlyOnADriverOrAnExactFigure) {
    // Between them the records are met, missed by more than the tolerance, not taken, and missed
    // outside the exact figures. cpu_missed is over its limit, 1.14 against 1.10, but its key does
    // not start with "exact.", so it must not fail the run.
    const Record met = Figure("exact.hidden.round_trips", 16, 16);
    const Record just_above = Figure("exact.windowed.round_trips", 16.1, 16);
    const Record not_taken = Figure("exact.i686.lost.messages", NAN, 0);
    const Record cpu_missed = Figure("cpu.hidden.ratio", 1.14, 1.10);
    const JudgeCase cases[] = {
        {"every exact figure met, a CPU figure missed", 0, 0, 3, {met, cpu_missed}, 0, {}},
        {"an exact figure just above its bound",
         0,
         0,
         3,
         {met, just_above},
         1,
         {"bench: exact figures that missed their target or were not taken:",
          "  exact.windowed.round_trips: 16.1 (target <= 16.0, -)"}},
        {"an exact figure not taken",
         0,
         0,
         3,
         {not_taken},
         1,
         {"bench: exact figures that missed their target or were not taken:",
          "  exact.i686.lost.messages: n/a (target <= 0.0, -)"}},
        {"the driver failed",
         4,
         0,
         3,
         {met},
         1,
         {"bench: the driver under Wine failed (exit code 4)"}},
        {"the i686 driver failed",
         0,
         1,
         3,
         {met},
         1,
         {"bench: the driver failed for the i686 manager (exit code 1)"}},
        {"no figures from Wine",
         0,
         0,
         0,
         {met},
         1,
         {"bench: the driver under Wine gave no figures"}},
    };
    for (const JudgeCase& c : cases) {
        // In the last three cases the only row is met, so the failure can come from nothing but
        // the statuses or the record count.
        const Outcome outcome = Judge(c.driver_status, c.i686_status, c.wine_records, c.rows);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.lines, c.lines) << c.name;
    }
}

TEST(HostCallRows, EveryStateInOrderAndAMissingOneNotMeasured) {
    // Handed over with hidden before windowed, the reverse of the order expected below, so the
    // result cannot just keep the order of its input.
    Record hidden = Figure("exact.hidden.host_calls", 7, 7);
    Record windowed = Figure("exact.windowed.host_calls", 3, 6);
    const std::vector<Record> rows = HostCallRows({hidden, windowed});
    ASSERT_EQ(rows.size(), 5u);
    const char* keys[] = {"exact.windowed.host_calls", "exact.front_top0.host_calls",
                          "exact.front_top1.host_calls", "exact.hidden.host_calls",
                          "exact.lost.host_calls"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].key, keys[i]);
    }
    EXPECT_EQ(Decide(rows[0]), Verdict::Met);
    EXPECT_EQ(rows[1].figure,
              "Platform calls per tick (host, simulated desktop), fullscreen in front, top 0: "
              "manager");
    EXPECT_EQ(rows[1].shown, "n/a");
    EXPECT_EQ(Decide(rows[1]), Verdict::None);
    // Both statuses are 0 and the record count is 1, so only the three filled-in rows can fail the
    // run.
    EXPECT_EQ(Judge(0, 0, 1, rows).status, 1) << "a state not measured fails the run";
}

TEST(AsI686, KeepsTheExactFiguresUnderTheirOwnNames) {
    const std::vector<Record> named =
        AsI686({Figure("cpu.hidden.ratio", 1, 1.1), Figure("exact.lost.round_trips", 4.4, 5)});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].key, "exact.i686.lost.round_trips");
    EXPECT_EQ(named[0].figure, "i686 manager (emulated, no3d): exact.lost.round_trips");
}

// Two rows that differ where the layouts do: the first can be judged and has a limit of 5, the
// second has no limit and a tab in its note. All three layout tests share it, so a change here can
// alter three expected texts.
Report TwoRows() {
    Record round_trips = Figure("exact.lost.round_trips", 4.4, 5);
    round_trips.figure = "Round trips";
    round_trips.shown = "4.4";
    round_trips.target = "<= reference";
    round_trips.reference = "reference 5";
    round_trips.note = "197 ticks";
    Record cpu = Figure("cpu.hidden.manager", 9.32, NAN);
    cpu.figure = "CPU, hidden: manager";
    cpu.shown = "9.32 % core";
    cpu.target = "-";
    cpu.note = "a\tb";
    return Report{.when = "2026-12-17 09:20 UTC",
                  .machine = "2 CPUs, X, Linux 6",
                  .mode = "smoke",
                  .rows = {round_trips, cpu}};
}

TEST(Layout, TablePadsEachColumnToItsWidestCell) {
    // The widths come from different rows: 20 characters from "CPU, hidden: manager", 11 from
    // "9.32 % core", 12 from "<= reference". The last column has no padding, and the notes do not
    // appear.
    EXPECT_EQ(Table(TwoRows()),
              "\nTolveraManager benchmarks (smoke run), 2026-12-17 09:20 UTC, 2 CPUs, X, Linux 6\n"
              "\n"
              "Figure               | Value       | Target       | Reference   | Target met\n"
              "---------------------+-------------+--------------+-------------+-----------\n"
              "Round trips          | 4.4         | <= reference | reference 5 | met\n"
              "CPU, hidden: manager | 9.32 % core | -            | -           | -\n");
}

TEST(Layout, MarkdownHasANoteColumnAndNoTabs) {
    EXPECT_EQ(Markdown(TwoRows()),
              "\nMeasured 2026-12-17 09:20 UTC on 2 CPUs, X, Linux 6 (smoke run).\n\n"
              "| Figure | Value | Target | Reference | Target met | Note |\n"
              "|---|---|---|---|---|---|\n"
              "| Round trips | 4.4 | <= reference | reference 5 | met | 197 ticks |\n"
              "| CPU, hidden: manager | 9.32 % core | - | - | - | a b |\n");
}

// results.json's layout, to the byte: a figure a line, its fields in the records' order, each
// number the shortest text of its double.
TEST(Layout, JsonCarriesEachRecordWithItsVerdict) {
    // Here the tab stays and is escaped, unlike in the Markdown. The limit 5 is written without a
    // decimal point, and the NAN limit, the reference value left unset and the verdict that cannot
    // be given are null.
    EXPECT_EQ(
        Json(TwoRows()),
        "{\n"
        "  \"date\": \"2026-12-17 09:20 UTC\",\n"
        "  \"machine\": \"2 CPUs, X, Linux 6\",\n"
        "  \"mode\": \"smoke\",\n"
        "  \"figures\": [\n"
        "    {\"key\": \"exact.lost.round_trips\", \"figure\": \"Round trips\", \"value\": 4.4, "
        "\"unit\": \"\", \"shown\": \"4.4\", \"target\": \"<= reference\", \"limit\": 5, "
        "\"failures\": 0, \"reference\": \"reference 5\", \"reference_value\": null, "
        "\"note\": \"197 ticks\", \"target_met\": true},\n"
        "    {\"key\": \"cpu.hidden.manager\", \"figure\": \"CPU, hidden: manager\", "
        "\"value\": 9.32, \"unit\": \"\", \"shown\": \"9.32 % core\", \"target\": \"-\", "
        "\"limit\": null, \"failures\": 0, \"reference\": \"-\", \"reference_value\": null, "
        "\"note\": \"a\\tb\", \"target_met\": null}\n"
        "  ]\n"
        "}\n");
}

TEST(ReplaceTable, ReplacesOnlyWhatIsBetweenTheMarkers) {
    const std::string document = std::string("# Benchmarks\n\nMethod.\n\n") + kTableBegin +
                                 "\nold table\n" + kTableEnd + "\n\nAfter.\n";
    const std::optional<std::string> once = ReplaceTable(document, "new table\n");
    ASSERT_TRUE(once.has_value());
    // The blank line before the end marker is the table's own newline followed by the one
    // ReplaceTable adds.
    EXPECT_EQ(*once, std::string("# Benchmarks\n\nMethod.\n\n") + kTableBegin + "\nnew table\n\n" +
                         kTableEnd + "\n\nAfter.\n");
    EXPECT_EQ(ReplaceTable(*once, "new table\n"), once) << "a second run changes nothing";
    EXPECT_FALSE(ReplaceTable("# Benchmarks\n", "t").has_value());
    EXPECT_FALSE(ReplaceTable(std::string(kTableEnd) + "\n" + kTableBegin, "t").has_value());
}

TEST(ParseRecord, ReadsBackWhatAProducerWrote) {
    // 31.0 / 3 has no finite decimal form, so only a text with enough digits gives back the same
    // double; the NAN limit has to survive the trip too.
    Record record = Figure("exact.front_top0.round_trips", 31.0 / 3, NAN, 2);
    // Holds what JSON must escape, namely quote, backslash, tab, line break and control byte, next
    // to a two-byte UTF-8 letter that can stay as it is.
    record.note = "quote \" backslash \\ tab \t line\n control \x01 and \xc3\xa9";
    record.reference_value = 1e-300;
    std::string error;
    const std::optional<Record> read = ParseRecord(ToJson(record), error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->key, record.key);
    EXPECT_EQ(read->value, record.value) << "the very double, not a rounded one";
    EXPECT_TRUE(std::isnan(read->limit));
    EXPECT_EQ(read->failures, 2);
    EXPECT_EQ(read->reference_value, 1e-300);
    EXPECT_EQ(read->note, record.note);
}

// What the schema refuses; what is no JSON at all is the library's to refuse.
TEST(ParseRecord, RefusesWhatIsNoRecord) {
    // In turn: not an object, no key, no key beside a valid field, a misspelt field, a string for
    // a number, a number for a string, a count that is not whole and a count below zero.
    const char* const lines[] = {
        "[1]",
        "{}",
        "{\"figure\": \"no key\"}",
        "{\"key\": \"a\", \"valu\": 1}",
        "{\"key\": \"a\", \"value\": \"1\"}",
        "{\"key\": 1}",
        "{\"key\": \"a\", \"failures\": 1.5}",
        "{\"key\": \"a\", \"failures\": -1}",
    };
    for (const char* line : lines) {
        std::string error;
        EXPECT_FALSE(ParseRecord(line, error).has_value()) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(ReadRecords, SkipsBlankLinesAndNamesTheLineOfEachThatIsNoRecord) {
    const std::string path = ::testing::TempDir() + "records.jsonl";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << ToJson(Figure("a", 1, 2)) << "\n\n{\"key\": \"b\"\n"
             << ToJson(Figure("c", 3, 4)) << "\n";
    }
    std::vector<std::string> errors;
    const std::vector<Record> records = ReadRecords(path, errors);
    // Removed before the first assertion, which may leave the test early; the last check also
    // needs the file gone.
    std::remove(path.c_str());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].key, "a");
    EXPECT_EQ(records[1].key, "c");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(path + ":3: ")) << errors[0];
    EXPECT_TRUE(ReadRecords(path, errors).empty()) << "a file that is not there holds none";
}

}  // namespace
}  // namespace tolvera::bench
