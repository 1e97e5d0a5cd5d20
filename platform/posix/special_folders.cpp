// special_folders.cpp (POSIX) - the well-known folders of a Linux desktop:
// the XDG base directories, the XDG user directories of user-dirs.dirs,
// $TMPDIR (else /tmp) and /proc/self/exe.
//
// The folder of each CSIDL value (kRules below; docs/special-folders.md
// lists it by the path class's folder kinds):
//
//   CSIDL                       Linux folder
//   0x00 DESKTOP                XDG_DESKTOP_DIR (default $HOME/Desktop)
//   0x02 PROGRAMS               $XDG_DATA_HOME/applications/
//   0x05 PERSONAL               XDG_DOCUMENTS_DIR
//   0x07 STARTUP                $XDG_CONFIG_HOME/autostart/
//   0x0D MYMUSIC                XDG_MUSIC_DIR
//   0x0E MYVIDEO                XDG_VIDEOS_DIR
//   0x10 DESKTOPDIRECTORY       XDG_DESKTOP_DIR (default $HOME/Desktop)
//   0x14 FONTS                  /usr/share/fonts/
//   0x15 TEMPLATES              XDG_TEMPLATES_DIR
//   0x17 COMMON_PROGRAMS        first of $XDG_DATA_DIRS, then applications/
//   0x18 COMMON_STARTUP         first of $XDG_CONFIG_DIRS, then autostart/
//   0x1A APPDATA                $XDG_CONFIG_HOME (default $HOME/.config)
//   0x1C LOCAL_APPDATA          $XDG_DATA_HOME (default $HOME/.local/share)
//   0x1D ALTSTARTUP             as 0x07
//   0x1E COMMON_ALTSTARTUP      as 0x18
//   0x20 INTERNET_CACHE         $XDG_CACHE_HOME (default $HOME/.cache)
//   0x23 COMMON_APPDATA         first of $XDG_CONFIG_DIRS (default /etc/xdg)
//   0x27 MYPICTURES             XDG_PICTURES_DIR
//   0x28 PROFILE                $HOME
//   0x2E COMMON_DOCUMENTS       XDG_PUBLICSHARE_DIR
//   every other value           none: the folder has no Linux counterpart
//                               (program files, the Windows and system
//                               folders, browser and network folders...)
//
// Rules, from the XDG Base Directory and user-dirs specifications:
// - A base-directory variable counts only when it holds an absolute path;
//   otherwise its default applies. Of a list ($XDG_DATA_DIRS, default
//   /usr/local/share:/usr/share; $XDG_CONFIG_DIRS, default /etc/xdg) the
//   first absolute entry counts.
// - $HOME must be absolute; without it the password database tells.
// - User directories come from $XDG_CONFIG_HOME/user-dirs.dirs, lines of
//   the form XDG_MUSIC_DIR="$HOME/Music" or XDG_MUSIC_DIR="/abs/path";
//   the last valid line of a name counts. A directory that is missing
//   there, or that is set to $HOME itself (how the user turns it off),
//   has no folder, except the desktop, which defaults to $HOME/Desktop.
// - Paths that are not valid UTF-8 cannot be given as UTF-16 text without
//   naming another folder: they count as none.
#include "platform/special_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/executable_path.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

namespace kdplatform {
namespace {

enum class Base {
    kNone,        // no Linux counterpart
    kHome,        // $HOME
    kConfigHome,  // $XDG_CONFIG_HOME
    kDataHome,    // $XDG_DATA_HOME
    kCacheHome,   // $XDG_CACHE_HOME
    kConfigDirs,  // first of $XDG_CONFIG_DIRS
    kDataDirs,    // first of $XDG_DATA_DIRS
    kUserDir,     // XDG_<detail>_DIR of user-dirs.dirs
    kFixed,       // the path in detail
};

struct Rule {
    Base base;
    const char* detail;  // the user directory's name, a subfolder of the base, or the fixed path
};

constexpr Rule kNoFolder = {Base::kNone, ""};

// Indexed by CSIDL value (see the table at the top).
const Rule kRules[kLastMappedCsidl + 1] = {
    {Base::kUserDir, "DESKTOP"},         // 0x00
    kNoFolder,                           // 0x01
    {Base::kDataHome, "applications"},   // 0x02
    kNoFolder,                           // 0x03
    kNoFolder,                           // 0x04
    {Base::kUserDir, "DOCUMENTS"},       // 0x05
    kNoFolder,                           // 0x06
    {Base::kConfigHome, "autostart"},    // 0x07
    kNoFolder,                           // 0x08
    kNoFolder,                           // 0x09
    kNoFolder,                           // 0x0A
    kNoFolder,                           // 0x0B
    kNoFolder,                           // 0x0C
    {Base::kUserDir, "MUSIC"},           // 0x0D
    {Base::kUserDir, "VIDEOS"},          // 0x0E
    kNoFolder,                           // 0x0F
    {Base::kUserDir, "DESKTOP"},         // 0x10
    kNoFolder,                           // 0x11
    kNoFolder,                           // 0x12
    kNoFolder,                           // 0x13
    {Base::kFixed, "/usr/share/fonts"},  // 0x14
    {Base::kUserDir, "TEMPLATES"},       // 0x15
    kNoFolder,                           // 0x16
    {Base::kDataDirs, "applications"},   // 0x17
    {Base::kConfigDirs, "autostart"},    // 0x18
    kNoFolder,                           // 0x19
    {Base::kConfigHome, ""},             // 0x1A
    kNoFolder,                           // 0x1B
    {Base::kDataHome, ""},               // 0x1C
    {Base::kConfigHome, "autostart"},    // 0x1D
    {Base::kConfigDirs, "autostart"},    // 0x1E
    kNoFolder,                           // 0x1F
    {Base::kCacheHome, ""},              // 0x20
    kNoFolder,                           // 0x21
    kNoFolder,                           // 0x22
    {Base::kConfigDirs, ""},             // 0x23
    kNoFolder,                           // 0x24
    kNoFolder,                           // 0x25
    kNoFolder,                           // 0x26
    {Base::kUserDir, "PICTURES"},        // 0x27
    {Base::kHome, ""},                   // 0x28
    kNoFolder,                           // 0x29
    kNoFolder,                           // 0x2A
    kNoFolder,                           // 0x2B
    kNoFolder,                           // 0x2C
    kNoFolder,                           // 0x2D
    {Base::kUserDir, "PUBLICSHARE"},     // 0x2E
    kNoFolder,                           // 0x2F
    kNoFolder,                           // 0x30
    kNoFolder,                           // 0x31
    kNoFolder,                           // 0x32
    kNoFolder,                           // 0x33
    kNoFolder,                           // 0x34
    kNoFolder,                           // 0x35
    kNoFolder,                           // 0x36
    kNoFolder,                           // 0x37
    kNoFolder,                           // 0x38
    kNoFolder,                           // 0x39
    kNoFolder,                           // 0x3A
    kNoFolder,                           // 0x3B
    kNoFolder,                           // 0x3C
    kNoFolder,                           // 0x3D
};

// user-dirs.dirs is a few lines; anything longer is not one.
constexpr std::size_t kUserDirsFileLimit = 64 * 1024;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Join(const std::string& base, const std::string& sub) {
    if (sub.empty() || base.empty()) return base + sub;
    return base.back() == '/' ? base + sub : base + "/" + sub;
}

bool HomeDirectory(std::string& home) {
    const char* value = std::getenv("HOME");
    if (IsAbsolute(value)) {
        home = value;
        return true;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        !IsAbsolute(found->pw_dir))
        return false;
    home = found->pw_dir;
    return true;
}

// A per-user base directory: the variable when absolute, else the default
// below $HOME.
bool BaseDirectory(const char* variable, const char* defaultBelowHome, std::string& path) {
    const char* value = std::getenv(variable);
    if (IsAbsolute(value)) {
        path = value;
        return true;
    }
    std::string home;
    if (!HomeDirectory(home)) return false;
    path = Join(home, defaultBelowHome);
    return true;
}

// The first absolute entry of a colon-separated list, else the default.
std::string FirstOfList(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string list = value != nullptr ? value : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start && list[start] == '/') return list.substr(start, end - start);
        start = end + 1;
    }
    return fallback;
}

bool ReadSmallRegularFile(const std::string& path, std::string& contents) {
    // Non-blocking, so that a FIFO put in its place cannot hang the caller.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    contents.clear();
    char chunk[4096];
    while (ok && contents.size() < kUserDirsFileLimit) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) ok = false;
        if (n <= 0) break;
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    if (contents.size() > kUserDirsFileLimit) contents.resize(kUserDirsFileLimit);
    return ok;
}

// The value of one line XDG_<name>_DIR="..." of user-dirs.dirs, with
// $HOME expanded; false when the line is not one for `name` or its value
// is not of the allowed forms.
bool ParseUserDirLine(const std::string& line, const std::string& name, const std::string& home, std::string& value) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') return false;
    std::string key = "XDG_" + name + "_DIR=\"";
    if (line.compare(i, key.size(), key) != 0) return false;
    std::string text;
    bool closed = false;
    for (i += key.size(); i < line.size(); ++i) {
        char ch = line[i];
        if (ch == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else if (ch == '"') {
            closed = true;
            break;
        } else {
            text += ch;
        }
    }
    if (!closed) return false;
    if (text.compare(0, 5, "$HOME") == 0 && (text.size() == 5 || text[5] == '/')) {
        if (home.empty()) return false;
        value = Join(home, text.substr(text.size() > 5 ? 6 : 5));
        return true;
    }
    if (text.empty() || text[0] != '/') return false;
    value = text;
    return true;
}

bool UserDirectory(const std::string& name, std::string& path) {
    std::string home, configHome, contents, found;
    bool haveHome = HomeDirectory(home);
    if (BaseDirectory("XDG_CONFIG_HOME", ".config", configHome) &&
        ReadSmallRegularFile(Join(configHome, "user-dirs.dirs"), contents)) {
        std::size_t start = 0;
        while (start < contents.size()) {
            std::size_t end = contents.find('\n', start);
            if (end == std::string::npos) end = contents.size();
            std::string value;
            if (ParseUserDirLine(contents.substr(start, end - start), name, haveHome ? home : "", value)) found = value;
            start = end + 1;
        }
    }
    if (found.empty()) {
        if (name != "DESKTOP" || !haveHome) return false;
        found = Join(home, "Desktop");
    }
    // Set to the home directory itself: turned off.
    if (haveHome && WithoutTrailingSlashes(found) == WithoutTrailingSlashes(home)) return false;
    path = found;
    return true;
}

bool ResolveRule(const Rule& rule, std::string& path) {
    switch (rule.base) {
        case Base::kNone:
            return false;
        case Base::kHome:
            if (!HomeDirectory(path)) return false;
            break;
        case Base::kConfigHome:
            if (!BaseDirectory("XDG_CONFIG_HOME", ".config", path)) return false;
            break;
        case Base::kDataHome:
            if (!BaseDirectory("XDG_DATA_HOME", ".local/share", path)) return false;
            break;
        case Base::kCacheHome:
            if (!BaseDirectory("XDG_CACHE_HOME", ".cache", path)) return false;
            break;
        case Base::kConfigDirs:
            path = FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg");
            break;
        case Base::kDataDirs:
            path = FirstOfList("XDG_DATA_DIRS", "/usr/local/share");
            break;
        case Base::kUserDir:
            return UserDirectory(rule.detail, path);
        case Base::kFixed:
            path = rule.detail;
            return true;
    }
    path = Join(path, rule.detail);
    return true;
}

bool ResolveCsidl(int csidl, std::string& path) {
    return csidl >= 0 && csidl <= kLastMappedCsidl && ResolveRule(kRules[csidl], path);
}

std::string AsFolder(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// UTF-16 text of a file-system path; false for bytes that are not UTF-8,
// which no UTF-16 text could name.
bool ToWide(const std::string& path, std::basic_string<KDWCHAR>& wide) {
    wide = DecodeUtf8(path.data(), path.size());
    std::string back;
    return EncodeUtf8Strict(wide.data(), wide.size(), back) && back == path;
}

// The path and its terminator into the caller's buffer: its length, or 0
// (with an empty text where there is room for one) when it does not fit.
uint32_t ToBuffer(bool ok, const std::string& path, KDWCHAR* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    std::basic_string<KDWCHAR> wide;
    if (!ok || path.empty() || !ToWide(path, wide) || wide.size() >= size) {
        buffer[0] = 0;
        return 0;
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = 0;
    return static_cast<uint32_t>(wide.size());
}

}  // namespace

bool GetCsidlFolderPath(int csidl, KDWCHAR* buffer, uint32_t size) {
    std::string path;
    bool ok = ResolveCsidl(csidl, path);
    return ToBuffer(ok, AsFolder(path), buffer, size) != 0;
}

KnownFolderAnswer GetKnownFolderPath(const GUID& folderId, std::basic_string<KDWCHAR>& path) {
    // Each identifier names the folder of the CSIDL values that map to it.
    path.clear();
    for (int csidl = 0; csidl <= kLastMappedCsidl; ++csidl) {
        const GUID* id = KnownFolderIdForCsidl(csidl);
        if (id == nullptr || *id != folderId) continue;
        std::string folder;
        if (!ResolveCsidl(csidl, folder) || !ToWide(AsFolder(folder), path)) {
            path.clear();
            return KnownFolderAnswer::kNotFound;
        }
        return KnownFolderAnswer::kFound;
    }
    return KnownFolderAnswer::kNotFound;
}

uint32_t GetTempFolderPath(KDWCHAR* buffer, uint32_t size) {
    const char* value = std::getenv("TMPDIR");
    return ToBuffer(true, AsFolder(IsAbsolute(value) ? value : "/tmp"), buffer, size);
}

uint32_t GetExecutableFilePath(KDWCHAR* buffer, uint32_t size) {
    std::string path;
    bool ok = GetExecutablePath(path);
    return ToBuffer(ok, path, buffer, size);
}

}  // namespace kdplatform
