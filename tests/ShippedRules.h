#pragma once
// The rule library the repository ships, for the tests that need the real one. The repository
// holds it, so a test that cannot find it fails: a wrong path must not pass as a skip.

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/RuleFileReader.h"

namespace korvane::testing {

// The shipped library's path in the source tree; fails the running test when no file is there.
inline std::filesystem::path ShippedRulesPath() {
    const std::filesystem::path path = std::filesystem::path(KORVANE_SOURCE_DIR) / "rules" / RuleFileName;
    if (!std::filesystem::is_regular_file(path))
        ADD_FAILURE() << "the shipped rule library is missing: " << path;
    return path;
}

}  // namespace korvane::testing
