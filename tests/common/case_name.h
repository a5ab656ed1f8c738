// How a parameterised case is named and printed after its row's `name`, for the host tests,
// the walk, the benchmarks' host tests and the Wine tests alike.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tolvera {

template <class Row>
concept NamedRow = requires(const Row& row) {
    std::string(row.name);
};

// Names a parameterised case after its row's `name`.
struct CaseName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// Prints a row as its `name` in GoogleTest's messages. GoogleTest looks for it only in the
// row's own namespace, so each test file brings it there: `using tolvera::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace tolvera
