// Writes the card fuzzer's seed programs into the folder given.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fuzz/card_seeds.h"

// Creates the folder with its missing parents and writes each seed as a binary file under its own
// name; a wrong argument count returns 2 before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: card_fuzzer_seeds FOLDER\n";
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const auto& [name, bytes] : fuzz::cardSeeds()) {
        std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}
