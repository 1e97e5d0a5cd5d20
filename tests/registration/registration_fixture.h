// registration_fixture.h - what the registration tests share: a fresh
// registry store per test, the registry's content as comparable data, and
// child processes of the test host.
#ifndef KD_TESTS_REGISTRATION_REGISTRATION_FIXTURE_H
#define KD_TESTS_REGISTRATION_REGISTRATION_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kd_ogg_reader/kd_ogg_reader.h"
#include "platform/registry.h"
#include "support/module_under_test.h"  // W("...")
#include "support/temp_dir.h"

using kdplatform::WideString;

namespace kdplatform {
bool operator==(const RegistryValue& a, const RegistryValue& b);
void PrintTo(const RegistryValue& value, std::ostream* out);
}  // namespace kdplatform

namespace kdtest {

// The keys that the module registers, as it writes them.
constexpr KDWCHAR kClassKey[] = W("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}");
constexpr KDWCHAR kServerKey[] = W("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}\\InprocServer32");

// Sets (or, for null, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

// Every test on a fresh store: KD_REGISTRY_FILE names registry.db in a
// temporary directory of its own (the file does not exist yet).
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : storeFile(dir.File("registry.db")), storeEnv("KD_REGISTRY_FILE", storeFile.c_str()) {}

    TempDir dir;
    const std::string storeFile;
    ScopedEnv storeEnv;
};

// The bytes of a REG_SZ value: the UTF-16 units and a terminating zero.
std::vector<unsigned char> SzBytes(const WideString& text);
kdplatform::RegistryValue SzValue(const WideString& name, const WideString& text);

// A key, by its path as its names were written, and its values.
struct KeyDump {
    WideString path;
    std::vector<kdplatform::RegistryValue> values;
};
bool operator==(const KeyDump& a, const KeyDump& b);
void PrintTo(const KeyDump& key, std::ostream* out);

// The key at `path` and every key below it, parents first; empty when
// there is no such key. Any other failure fails the test.
std::vector<KeyDump> DumpTree(const WideString& path);

// The canonical absolute form of a path; empty when it does not exist.
std::string RealPath(const std::string& path);

// The path the module records for itself when loaded by the name
// `loadedAs`: that name when absolute, else its absolute form.
std::string RegisteredPathOf(const std::string& loadedAs);

// What a complete registration of the module at `modulePath` holds.
std::vector<KeyDump> FullRegistration(const WideString& modulePath);

// The bytes of a regular file; empty for anything else (a folder, nothing).
std::vector<unsigned char> FileContents(const std::string& path);

// SQLite's verdict on a store file ("ok" when sound), after recovering
// from an interrupted transaction as the next caller would.
std::string IntegrityCheck(const std::string& file);

// A child process running the test host (registration_host.cpp).
class Child {
public:
    struct Options {
        // RLIMIT_FSIZE for the child (writes beyond it fail), or -1.
        long fileSizeLimit = -1;
        // Run as the unprivileged user "nobody" when the test runs as
        // root, whom file permissions do not stop.
        bool dropRoot = false;
        // Read end of a start pipe to use as standard input, or -1 for
        // /dev/null (start at once).
        int startFd = -1;
    };
    Child(const std::vector<std::string>& args, const Options& options);
    explicit Child(const std::vector<std::string>& args) : Child(args, Options()) {}
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its standard output, without the newline; empty at
    // the end.
    std::string ReadLine();
    // The rest of its standard output.
    std::string ReadAll();
    void Kill();
    // Its exit status, or 128 + signal when a signal ended it.
    int Wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// A pipe whose write end starts a set of children at once when closed.
class StartGate {
public:
    StartGate();
    ~StartGate();
    int ReadEnd() const { return fds_[0]; }
    void Open();

private:
    int fds_[2] = {-1, -1};
};

// The test host's program.
std::string HostProgram();

// "hr 0x... N" lines of the test host, as result -> count.
std::map<HRESULT, long> ParseResults(const std::string& output);

}  // namespace kdtest

#endif
