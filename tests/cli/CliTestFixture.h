#pragma once
// A scratch folder of its own for each test, and korvane-cli run on string streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedRules.h"
#include "cli/CliCommands.h"

namespace korvane {

// An hourly price file: a decline into 100, an impulse up to 175 and a decline after it, four
// bars per leg, each bar's prices all equal.
inline std::string ImpulseBars() {
    const std::vector<double> turningPoints{150, 100, 130, 112, 160, 145, 175, 120, 130};
    std::string bytes;
    int bar = 0;
    auto line = [&](double price) {
        char time[32];
        std::snprintf(time, sizeof time, "2009.01.%02d,%02d:00", 2 + bar / 24, bar % 24);
        std::ostringstream text;
        text << time << ',' << price << ',' << price << ',' << price << ',' << price << ",1\r\n";
        bytes += text.str();
        ++bar;
    };
    line(turningPoints.front());
    for (std::size_t p = 1; p < turningPoints.size(); ++p) {
        for (int i = 1; i <= 4; ++i)
            line(turningPoints[p - 1] + (turningPoints[p] - turningPoints[p - 1]) * i / 4);
    }
    return bytes;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvane-cli-" + std::string(test->test_suite_name()) + "-" + test->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }

    // The shipped rule library, which most commands are run with.
    const std::string Rules = testing::ShippedRulesPath().string();
    std::filesystem::path folder_;
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace korvane
