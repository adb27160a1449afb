// Runs a fuzz target over its seed corpus as an ordinary test: every file of
// the folders and files named on the command line goes once through
// LLVMFuzzerTestOneInput. A crash or a broken check ends the program with
// an error; an empty corpus fails, so the test can never pass by reading
// nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> dateien;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path pfad(argv[i]);
        if (std::filesystem::is_directory(pfad)) {
            for (const auto& eintrag : std::filesystem::directory_iterator(pfad)) {
                if (eintrag.is_regular_file())
                    dateien.push_back(eintrag.path());
            }
        } else if (std::filesystem::is_regular_file(pfad)) {
            dateien.push_back(pfad);
        }
    }
    if (dateien.empty()) {
        std::fprintf(stderr, "Keine Eingaben gefunden\n");
        return 1;
    }
    std::sort(dateien.begin(), dateien.end());
    for (const auto& pfad : dateien) {
        std::ifstream datei(pfad, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu Eingaben ohne Befund\n", dateien.size());
    return 0;
}
