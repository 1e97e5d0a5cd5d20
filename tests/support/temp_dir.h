// temp_dir.h - a unique temporary directory per test, removed afterwards.
#ifndef KD_TESTS_SUPPORT_TEMP_DIR_H
#define KD_TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <vector>

#include "oggsynth.h"

namespace kdtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(const std::string& name) const;
    // Writes bytes to a file in the directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Encodes an Ogg Vorbis fixture into the directory and returns its path.
    std::string Ogg(const std::string& name, const std::vector<oggsynth::Link>& links) const;

private:
    std::string path_;
};

std::vector<unsigned char> ReadFileBytes(const std::string& path);

}  // namespace kdtest

#endif
