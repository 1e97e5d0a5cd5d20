// temp_dir.cpp - see temp_dir.h.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace kdtest {

// Makes a private directory under the system's temporary path, lets a test put raw or encoded
// files in it, and removes it together with the object. The constructor sets path_ once; File
// builds on it, and Write and Ogg go through File and return the full path. A directory or file
// that cannot be made is recorded as a gtest failure, not thrown.
TempDir::TempDir() {
    // A random name that nobody else has made: create_directory refuses one
    // that exists.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937_64 random(seed());
    // A name already taken by a directory gives false without an error, so another is tried; a
    // real error ends the loop at once.
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "kdtest-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            path_ = candidate.u8string();
            return;
        }
    }
    ADD_FAILURE() << "cannot make a temporary directory: " << error.message();
}

TempDir::~TempDir() {
    // An empty path_ means that the constructor made nothing, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string file = File(name);
    // Binary mode keeps the bytes as given; text mode on Windows would expand line feeds.
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << file;
    return file;
}

std::string TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Ogg(const std::string& name, const std::vector<oggsynth::Link>& links) const {
    std::string file = File(name);
    std::string error;
    EXPECT_TRUE(oggsynth::WriteFile(file, links, &error)) << error;
    return file;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kdtest
