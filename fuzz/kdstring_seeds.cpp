// kdstring_seeds.cpp - the seed corpus of the KdString target: runs of
// choices from a fixed generator, short and long, so that every build
// replays a few thousand model-checked operations.
//
//   kdstring_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kdstring_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    uint32_t state = 0x4B44u;
    const int kSeeds = 16;
    for (int i = 0; i < kSeeds; ++i) {
        std::string bytes((i % 4 + 1) * 1024, '\0');
        for (char& b : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            b = static_cast<char>(state);
        }
        std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(i), std::ios::binary) << bytes;
    }
    std::printf("kdstring_seeds: %d seeds in %s\n", kSeeds, argv[1]);
    return 0;
}
