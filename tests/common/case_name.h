// The name of a parameterised case, shared by the host tests, the walk and the Wine tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tolvera {

// Names a parameterised case after its row's `name`.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
        return row.param.name;
    }
};

}  // namespace tolvera
