// registration_fixture.cpp - see registration_fixture.h.
#include "registration_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/unicode.h"

namespace kdplatform {

// Gives the registration tests their tools: comparing and printing registry values, dumping a key
// tree, checking the SQLite store file, and running the host program as a child process.
// DumpTree's result can be compared directly with FullRegistration, since both list a parent key
// before its subkeys. A Child's output comes over one pipe: ReadLine and ReadAll share a buffer of
// unread bytes, and Wait or the destructor collects the process. StartGate holds back children
// that wait on its read end until Open is called.
bool operator==(const RegistryValue& a, const RegistryValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

void PrintTo(const RegistryValue& value, std::ostream* out) {
    *out << "{name '" << EncodeUtf8Lenient(value.name.data(), value.name.size()) << "', type " << value.type << ", "
         << value.data.size() << " bytes:";
    for (unsigned char byte : value.data) *out << ' ' << std::hex << static_cast<int>(byte) << std::dec;
    *out << "}";
}

}  // namespace kdplatform

namespace kdtest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    // had_ tells an unset variable from an empty one, so the destructor can restore either.
    if (had_) old_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// Writes each unit low byte first and ends with a two-byte zero, so "A" gives 41 00 00 00 and an
// empty text still gives two bytes.
std::vector<unsigned char> SzBytes(const WideString& text) {
    std::vector<unsigned char> bytes;
    for (KDWCHAR unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

kdplatform::RegistryValue SzValue(const WideString& name, const WideString& text) {
    kdplatform::RegistryValue value;
    value.name = name;
    value.type = kdplatform::kRegistryStringType;
    value.data = SzBytes(text);
    return value;
}

bool operator==(const KeyDump& a, const KeyDump& b) { return a.path == b.path && a.values == b.values; }

void PrintTo(const KeyDump& key, std::ostream* out) {
    *out << "\n  key '" << kdplatform::EncodeUtf8Lenient(key.path.data(), key.path.size()) << "'";
    for (const kdplatform::RegistryValue& value : key.values) {
        *out << "\n    ";
        kdplatform::PrintTo(value, out);
    }
}

namespace {

// Walks depth first, adding a key before its subkeys. A missing key adds nothing, so a tree that
// does not exist dumps as an empty list.
void DumpInto(const WideString& path, std::vector<KeyDump>& keys) {
    kdplatform::RegistryKeyListing listing;
    kdplatform::RegistryStatus status = kdplatform::ListClassesKey(path.c_str(), listing);
    if (status == kdplatform::RegistryStatus::kNotFound) return;
    ASSERT_EQ(status, kdplatform::RegistryStatus::kOk) << kdplatform::RegistryStatusText(status);
    keys.push_back({listing.path, listing.values});
    for (const WideString& subkey : listing.subkeys) DumpInto(listing.path + W("\\") + subkey, keys);
}

}  // namespace

std::vector<KeyDump> DumpTree(const WideString& path) {
    std::vector<KeyDump> keys;
    DumpInto(path, keys);
    return keys;
}

std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    free(resolved);
    return result;
}

// An absolute path is returned as given, symbolic links included; a relative one is resolved, and
// gives an empty string if that fails.
std::string RegisteredPathOf(const std::string& loadedAs) {
    return !loadedAs.empty() && loadedAs[0] == '/' ? loadedAs : RealPath(loadedAs);
}

std::vector<KeyDump> FullRegistration(const WideString& modulePath) {
    return {{kClassKey, {SzValue(W(""), W("KALDO Ogg Reader"))}}, {kServerKey, {SzValue(W(""), modulePath)}}};
}

std::vector<unsigned char> FileContents(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    return ReadFileBytes(path);
}

std::string IntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    std::string verdict;
    // Without SQLITE_OPEN_CREATE a missing file is an error and is not created. Write access lets
    // SQLite roll back a journal that a killed process left.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 15000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                verdict += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    if (verdict.empty()) verdict = std::string("cannot check: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return verdict;
}

Child::Child(const std::vector<std::string>& args, const Options& options) {
    std::string program = HostProgram();
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps other children from holding the write end, which would delay end of file
    // for ReadAll.
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return;
    }
    int in = options.startFd >= 0 ? options.startFd : open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (options.fileSizeLimit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
            // A write beyond the limit then fails with EFBIG instead of
            // ending the process.
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
        }
        if (options.dropRoot && geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups go first: once the user ID is dropped, the process may no longer change them.
            if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                setresuid(nobody, nobody, nobody) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (options.startFd < 0) close(in);
    // If the parent kept this end open, reading would not reach end of file after the child exits.
    close(out[1]);
    out_ = out[0];
    if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

Child::~Child() {
    if (pid_ > 0) {
        Kill();
        Wait();
    }
    if (out_ >= 0) close(out_);
}

// Returns one line without its newline and keeps what follows: from "ready\nhr" it gives "ready"
// and leaves "hr". At end of file it returns the rest, which may be empty.
std::string Child::ReadLine() {
    for (;;) {
        std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        char buffer[256];
        ssize_t n = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (n <= 0) return std::exchange(pending_, std::string());
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Blocks until the child's output ends. Call it before Wait, as RunAtOnce does, because a child
// facing a full pipe could not exit.
std::string Child::ReadAll() {
    std::string all = std::exchange(pending_, std::string());
    char buffer[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

void Child::Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
}

int Child::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the ID keeps a later Kill from hitting a reused process number. A child ended by
    // SIGKILL (9) gives 137 below.
    pid_ = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

StartGate::StartGate() {
    if (pipe2(fds_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2 failed";
}

StartGate::~StartGate() {
    for (int& fd : fds_)
        if (fd >= 0) close(std::exchange(fd, -1));
}

void StartGate::Open() {
    // Nothing is written: closing the write end gives end of file to the waiting readers at once.
    // The -1 stops the destructor from closing it twice.
    if (fds_[1] >= 0) close(std::exchange(fds_[1], -1));
}

std::string HostProgram() { return KD_REGISTRATION_HOST; }

// Sums the counts per result code from words of the form hr, hex code, count, and skips other
// words. A line "hr 80004005 2" adds 2 to E_FAIL.
std::map<HRESULT, long> ParseResults(const std::string& output) {
    std::map<HRESULT, long> results;
    std::istringstream lines(output);
    std::string word, code;
    long count;
    while (lines >> word) {
        if (word == "hr" && lines >> code >> count)
            results[static_cast<HRESULT>(std::stoul(code, nullptr, 16))] += count;
    }
    return results;
}

}  // namespace kdtest
