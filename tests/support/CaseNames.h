#pragma once

// Readable names for the cases of a parameterised test, so that CTest lists
// "Links/ShowTopicTest.Shows/againstFolder" instead of an index or the bytes of the parameter.
//
//     INSTANTIATE_TEST_SUITE_P(Links, ShowTopicTest, ::testing::Values(...), CaseName());
//
// CaseName() uses the case's `name` member; a table whose rows have no name passes a lambda that
// builds one from the row with TestName().

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// text as a test name: letters and digits kept, every other run of characters one "_", none at
// either end ("in use, twice" -> "in_use_twice").
inline std::string TestName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? std::string("empty") : name;
}

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return TestName(info.param.name);
    }
};
