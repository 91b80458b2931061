#include "support/real_modules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "support/process.h"

namespace fs = std::filesystem;

namespace test {

namespace {

fs::path cacheFolder() {
    if (const char* env = std::getenv("MUZAK_MODULE_CACHE"); env && *env) return env;
    return fs::path(MUZAK_TEST_BIN_DIR) / "module-cache";
}

// posix_spawn wants a path, so look the tool up as a shell would.
std::optional<fs::path> findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

bool runTool(const std::string& name, const std::vector<std::string>& args, const fs::path& cwd) {
    auto tool = findTool(name);
    if (!tool) return false;
    std::vector<std::string> argv = {name};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        return run(*tool, argv, {.cwd = cwd}).exitedWith(0);
    } catch (const std::exception&) {
        return false;
    }
}

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Fetches and unpacks one package unless an earlier run did; a marker file
// records success, so a failed fetch is tried again next time.
void fetch(const char* package, const fs::path& cache) {
    fs::path done = cache / (std::string(package) + ".unpacked");
    if (fs::exists(done)) return;
    fs::path debs = cache / "debs" / package;
    std::error_code ec;
    fs::remove_all(debs, ec);
    fs::create_directories(debs, ec);
    if (ec || !runTool("apt-get", {"-q", "download", package}, debs)) return;
    fs::path root = cache / "root" / package;
    fs::remove_all(root, ec);
    bool unpacked = false;
    for (const auto& entry : fs::directory_iterator(debs, ec)) {
        if (entry.path().extension() != ".deb") continue;
        unpacked = runTool("dpkg-deb", {"-x", entry.path().string(), root.string()}, debs);
        if (!unpacked) return;
    }
    if (unpacked) std::ofstream(done) << package << '\n';
}

}  // namespace

const std::vector<const char*>& modulePackages() {
    static const std::vector<const char*> packages = {"pachi-data", "penguin-command",
                                                      "gl-117-data", "pingus-data"};
    return packages;
}

bool isS3m(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char signature[4] = {};
    in.seekg(0x2C);
    in.read(signature, 4);
    return in && std::string_view(signature, 4) == "SCRM";
}

std::vector<fs::path> realModules() {
    fs::path cache = cacheFolder();
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) return {};
    std::vector<fs::path> modules;
    {
        FileLock lock(cache / ".lock");
        if (!lock.held()) return {};
        for (const char* package : modulePackages()) fetch(package, cache);
    }
    // Only packages unpacked in full count; a half-unpacked one is retried.
    for (const char* package : modulePackages()) {
        if (!fs::exists(cache / (std::string(package) + ".unpacked"), ec)) continue;
        fs::path root = cache / "root" / package;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (it->is_regular_file(ec) && !it->is_symlink(ec) && isS3m(it->path()))
                modules.push_back(it->path());
        }
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

}  // namespace test
