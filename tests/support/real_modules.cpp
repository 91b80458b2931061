/*
 * Collects S3M files from unpacked Debian packages for tests that want real input. realModules has
 * fetch fill the cache folder, then walks its unpacked tree and keeps the files that carry the S3M
 * signature. The .fetched marker is written only after the download and every unpacking succeeded,
 * so it tells a complete cache from a partial one; without it the result is empty.
 */
#include "support/real_modules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace test {

namespace {

namespace fs = std::filesystem;

const char* const packages[] = {"pachi-data", "penguin-command", "gl-117-data", "pingus-data"};

fs::path cacheFolder() {
    if (const char* dir = std::getenv("MUZAK_MODULE_CACHE")) return dir;
    return fs::path(MUZAK_BIN_DIR).parent_path() / "real-modules";
}

// A file too short to hold the four bytes at 0x2C leaves the stream failed, which makes the result
// false.
bool isS3m(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char signature[4] = {};
    in.seekg(0x2C);
    in.read(signature, 4);
    return in && std::equal(signature, signature + 4, "SCRM");
}

// Downloads and unpacks the packages into `folder`, once: several test
// programs may get here at the same time, so the first takes a lock and the
// others wait for it.
void fetch(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    int lock = open((folder / ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0) return;
    flock(lock, LOCK_EX);
    // Checked only once the lock is held: a program that waited finds the marker left by the one
    // before it and skips the download.
    if (!fs::exists(folder / ".fetched")) {
        std::string command = "cd '" + folder.string() + "' && apt-get download -q";
        for (const char* p : packages) command += std::string(" ") + p;
        command += " >/dev/null 2>&1 && for f in *.deb; do dpkg-deb -x \"$f\" unpacked || exit 1; done";
        if (std::system(command.c_str()) == 0) std::ofstream(folder / ".fetched") << "ok\n";
    }
    flock(lock, LOCK_UN);
    close(lock);
}

}  // namespace

std::vector<fs::path> realModules() {
    fs::path folder = cacheFolder();
    fetch(folder);
    std::vector<fs::path> modules;
    if (!fs::exists(folder / ".fetched")) return modules;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder / "unpacked", error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file() && isS3m(it->path())) modules.push_back(it->path());
    }
    // Directory iteration has no defined order, so sorting is what keeps the list the same from
    // run to run.
    std::sort(modules.begin(), modules.end());
    return modules;
}

}  // namespace test
