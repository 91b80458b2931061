/*
 * Tells whether output names lead to one file by the device and inode that stat reports, and by
 * resolved paths when neither name can be looked up.
 */
#include "tools/common/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tools {

std::optional<FileIdentity> outputIdentity(const std::string& name) {
    struct stat info {};
    if ((name == "-" ? ::fstat(STDOUT_FILENO, &info) : ::stat(name.c_str(), &info)) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_mode};
}

bool sameOutput(const std::string& a, const std::string& b) {
    if (a == "-" && b == "-") return true;
    auto first = outputIdentity(a), second = outputIdentity(b);
    // Equal identities mean one inode, so testing one side for a character device is enough.
    if (first && second) return *first == *second && !S_ISCHR(first->mode);
    if (first || second || a == "-" || b == "-") return false;
    std::error_code error;
    auto where = [&](const std::string& name) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
    };
    // With neither file there, out.wav and ./out.wav still come to one path.
    return where(a) == where(b);
}

bool replacesAFile(const std::string& name) {
    auto identity = name == "-" ? std::nullopt : outputIdentity(name);
    return identity && S_ISREG(identity->mode);
}

}  // namespace tools
