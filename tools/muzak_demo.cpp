// muzak-demo [--large] FOLDER: writes the project's demo into FOLDER: a
// module made here, muzak.pcx, and a child program, main.pcx, that shows its
// arguments and lets the music play for a while. With --large the module
// carries 1 MB of sample data, for measuring the launcher's start.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "muzak_version.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/s3m/demo_module.h"

namespace {

constexpr const char* childScript = R"(#!/bin/sh
# The demo's child: any program would do.
echo "main.pcx is running, with the arguments: $*"
echo "The music plays for 10 seconds (Ctrl-C ends it sooner)..."
sleep 10
echo "main.pcx is done; the music fades out."
)";

// Puts a new file holding `bytes` at `path`, with permissions `mode` less
// the umask's: the bytes go to a file of its own beside it, which then takes
// the name. So what stood there is replaced, never written through: a link
// there (to a song, or to a program run as main.pcx) gives way to the file
// and its target stays as it was. False, a line on standard error and
// nothing changed, where any of it did not reach the file.
bool writeFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, mode & ~mask) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "muzak-demo: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        if (fd >= 0) ::unlink(temporary.c_str());
    }
    return ok;
}

int printed(const std::string& text) {
    std::string error;
    if (tools::writeStandardOutput(text, &error)) return 0;
    std::fprintf(stderr, "muzak-demo: %s\n", error.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    constexpr const char* usage = "Usage: muzak-demo [--large] FOLDER\n";
    std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--version") return printed(std::string("muzak-demo ") + muzak::version + "\n");
    if (argc == 2 && first == "--help")
        return printed(std::string(usage) +
                       "Writes the demo into FOLDER: muzak.pcx, a module, and main.pcx, a child program.\n"
                       "  --large     give the module 1 MB of sample data\n"
                       "  --help      print this and exit\n"
                       "  --version   print the version and exit\n");
    bool large = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--large") large = true;
        else if (arg.size() > 1 && arg[0] == '-') return tools::usageError("muzak-demo", "there is no option " + arg);
        else folders.push_back(arg);
    }
    if (folders.empty()) return tools::usageError("muzak-demo", "FOLDER is required");
    if (folders.size() > 1) return tools::usageError("muzak-demo", "one FOLDER only");
    std::filesystem::path folder = folders.front();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto module = s3m::demoModule(large);
    if (!writeFile(folder / "muzak.pcx", std::string(module.begin(), module.end()), 0644) ||
        !writeFile(folder / "main.pcx", childScript, 0755))
        return 1;
    return 0;
}
