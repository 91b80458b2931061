/*
 * SetUp fills dir, which module then writes into and TearDown deletes.
 */
#include "support/folder_test.h"

#include "support/process.h"

namespace test {

void FolderTest::SetUp() { dir = makeTempDir(prefix_); }

void FolderTest::TearDown() {
    // With an error code passed, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::filesystem::path FolderTest::module(const s3m::ModuleBuilder& m, const std::string& name) const {
    m.write(dir / name);
    return dir / name;
}

}  // namespace test
