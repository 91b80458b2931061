// Fills muzak-render's manual page with the report's kinds of finding, from
// the report's own table: the build runs it on the configured page, whose
// line `.\" finding kinds` it replaces with the list.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/render/compatibility.h"

namespace {

constexpr const char* marker = ".\\\" finding kinds";

std::string kindList() {
    std::string roff = ".RS\n";
    for (const render::FindingKind& kind : render::findingKinds())
        roff += std::string(".TP\n.B ") + kind.name + "\n" + kind.what + "; count: " + kind.counts + ".\n";
    return roff + ".RE\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAGE.in PAGE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ostringstream page;
    bool filled = false;
    for (std::string line; std::getline(in, line);) {
        if (line == marker) {
            page << kindList();
            filled = true;
        } else {
            page << line << '\n';
        }
    }
    if (!in.eof() || !filled) {
        std::fprintf(stderr, "%s: no line \"%s\" in %s\n", argv[0], marker, argv[1]);
        return 1;
    }
    std::ofstream out(argv[2]);
    out << page.str();
    return out.flush() ? 0 : 1;
}
