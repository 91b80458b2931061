// A test that works in a fresh folder of its own, removed with everything in
// it afterwards, and writes its modules there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/s3m/module_builder.h"

namespace test {

class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override;
    void TearDown() override;
    // Writes `m` into the folder as `name` and gives its path.
    std::filesystem::path module(const s3m::ModuleBuilder& m, const std::string& name = "song.s3m") const;

    std::filesystem::path dir;

private:
    std::string prefix_;
};

}  // namespace test
