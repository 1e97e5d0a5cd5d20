// path_seeds.cpp - the seed corpus of the path target: the path forms the
// class knows (local with and without a drive, UNC server and share, URLs),
// written in the target's input encoding (0xF0 and a raw code unit each).
//
//   path_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: path_seeds FOLDER\n");
        return 2;
    }
    const char16_t* seeds[] = {
        u"C:\\a\\b\\file.txt",
        u"C:/a//b/c.txt",
        u"c:",
        u"dir\\file",
        u"C:file.txt",
        u"\\\\server",
        u"\\\\server\\share",
        u"\\\\srv\\share\\dir\\f.x",
        u"ftp://host",
        u"ftp://host/a.b/c",
        u"ftp://host/a/.cfg",
        u"http://h/x/y.mp3?q=1",
        u"C:\\a\\.\\b\\..\\c.txt",
        u"..\\..\\x",
        u"C:\\dir.\\",
        u"\\\\?\\C:\\long",
        u"1:\\x",
        u"C:\\a<b>|c?.txt",
        u"C:\\Grüße\\日本.ogg",
    };
    std::filesystem::create_directories(argv[1]);
    int index = 0;
    for (const char16_t* seed : seeds) {
        std::string bytes;
        for (const char16_t* p = seed; *p; ++p) {
            bytes.push_back(static_cast<char>(0xF0));
            bytes.push_back(static_cast<char>(*p & 0xFF));
            bytes.push_back(static_cast<char>(*p >> 8));
        }
        std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(index++), std::ios::binary) << bytes;
    }
    std::printf("path_seeds: %d seeds in %s\n", index, argv[1]);
    return 0;
}
