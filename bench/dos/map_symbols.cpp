// Routine addresses of a linked DOS image: the map names each object's code
// sections and where they landed; each object's own symbol table (objdump)
// adds the routines the map does not list, the file-local ones.
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "slow_pc.h"

namespace dosbench {

namespace {

// A code section of one object file and the address where the linker put it.
struct Placed {
    std::string section;
    std::string object;
    uint32_t address;
};

std::vector<std::pair<std::string, uint32_t>> objectFunctions(const std::string& object,
                                                              const std::string& section) {
    std::vector<std::pair<std::string, uint32_t>> functions;
    std::string command = "objdump -t -C '" + object + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return functions;
    // "00000033 l     F .text	00000069 preRowStep()"
    static const std::regex symbol(R"(^([0-9a-f]+) (.{7}) (\S+)\s+[0-9a-f]+\s+(.+)$)");
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::smatch m;
        if (!std::regex_match(text, m, symbol)) continue;
        // Functions, and the labels of assembly routines (no type, not a
        // section's or a file's symbol).
        std::string flags = m[2];
        bool function = flags[6] == 'F' || (flags[6] == ' ' && flags[5] != 'd');
        if (!function || m[3] != section) continue;
        functions.emplace_back(m[4], uint32_t(std::stoul(m[1], nullptr, 16)));
    }
    return functions;
}

}  // namespace

// Address and name of each routine, in ascending order of address with one name per address. A map
// that cannot be read gives an empty list. Object files are opened under the names the map has for
// them.
std::vector<std::pair<uint16_t, std::string>> readMapSymbols(const std::filesystem::path& map) {
    std::ifstream in(map);
    // The linker puts a section's name, address, size and object on one line, or, after a long
    // name, the last three on the next. sectionName and placement match the two halves of the
    // split form.
    static const std::regex sectionLine(
        R"(^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+\.o)$)");
    static const std::regex sectionName(R"(^ (\.text\S*)$)");
    static const std::regex placement(R"(^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+\.o)$)");
    static const std::regex globalSymbol(R"(^\s+0x([0-9a-f]+)\s+([A-Za-z_].*)$)");
    std::vector<Placed> placed;
    std::vector<std::pair<uint16_t, std::string>> globals;
    std::string pending, line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, sectionLine)) {
            // A section of size zero holds no code and is left out.
            if (std::stoul(m[3], nullptr, 16) != 0)
                placed.push_back({m[1], m[4], uint32_t(std::stoul(m[2], nullptr, 16))});
            pending.clear();
        } else if (std::regex_match(line, m, sectionName)) {
            // Kept for the next line only: whatever follows clears it, so a placement is never
            // joined to an older name.
            pending = m[1];
        } else if (!pending.empty() && std::regex_match(line, m, placement)) {
            if (std::stoul(m[2], nullptr, 16) != 0)
                placed.push_back({pending, m[3], uint32_t(std::stoul(m[1], nullptr, 16))});
            pending.clear();
        } else if (std::regex_match(line, m, globalSymbol)) {
            globals.emplace_back(uint16_t(std::stoul(m[1], nullptr, 16)), m[2]);
            pending.clear();
        } else {
            pending.clear();
        }
    }
    std::set<std::pair<uint16_t, std::string>> symbols;
    // The final address is the section's plus the routine's offset: 0x100 and 0x33 give 0x133. The
    // low 16 bits are kept.
    for (const Placed& p : placed)
        for (const auto& [name, offset] : objectFunctions(p.object, p.section))
            symbols.emplace(uint16_t(p.address + offset), name);
    // The map's own global symbols stand in only when no object gave a routine, for example where
    // objdump is not installed.
    if (symbols.empty()) symbols.insert(globals.begin(), globals.end());
    // One name per address: the first, as the set orders them.
    std::vector<std::pair<uint16_t, std::string>> sorted;
    // The set is ordered by address, then name, so equal addresses are neighbours and comparing
    // with the last entry is enough.
    for (const auto& s : symbols)
        if (sorted.empty() || sorted.back().first != s.first) sorted.push_back(s);
    return sorted;
}

}  // namespace dosbench
