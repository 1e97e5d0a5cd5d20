// registration_host.cpp - a small host that the registration tests run as
// child processes, several at once or to be killed in the middle.
//
//   registration_host register|unregister|cycle MODULE COUNT
//       loads MODULE and calls DllRegisterServer, DllUnregisterServer, or
//       both in turn, COUNT times (cycle with COUNT 0: until killed);
//       prints one line "hr 0xXXXXXXXX N" for each result it got.
//   registration_host keys PREFIX COUNT
//       through the platform layer, creates PREFIX\<i> and sets its default
//       value for i = 0 .. COUNT-1; stops at the first failure and prints
//       "keys N" (the count completed) and, on a failure, "failed I STAGE"
//       (STAGE 0: the key was not made, 1: it was made, its value not set).
//
// Before it starts, the host prints "ready" and reads its standard input
// to the end: a parent holding the other end starts all its children at
// once by closing it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "host_protocol.h"
#include "hostkit/module.h"
#include "platform/registry.h"

namespace {

void WaitForStart() {
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

int RunExports(const std::string& command, const std::string& modulePath, long count) {
    hostkit::Module module;
    std::string error;
    if (!module.Load(modulePath, &error) || module.DllRegisterServer == nullptr) {
        std::fprintf(stderr, "registration_host: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
        return 2;
    }
    WaitForStart();
    std::map<HRESULT, long> results;
    for (long i = 0; count == 0 || i < count; ++i) {
        if (command != "unregister") ++results[module.DllRegisterServer()];
        if (command != "register") ++results[module.DllUnregisterServer()];
    }
    for (const auto& [hr, n] : results) std::printf("hr 0x%08X %ld\n", static_cast<unsigned>(hr), n);
    return 0;
}

int RunKeys(const std::string& prefix, long count) {
    WaitForStart();
    long done = 0;
    for (; done < count; ++done) {
        kdplatform::WideString path = hostkit::WidePath(prefix + "\\" + kdtest::NumberedKeyName(done));
        kdplatform::WideString data = hostkit::WidePath(kdtest::NumberedKeyValue(done));
        kdplatform::RegistryKey key;
        if (key.Create(path.c_str()) != kdplatform::RegistryStatus::kOk) {
            std::printf("failed %ld 0\n", done);
            break;
        }
        if (key.SetStringValue(nullptr, data.c_str(), static_cast<uint32_t>((data.size() + 1) * 2)) !=
            kdplatform::RegistryStatus::kOk) {
            std::printf("failed %ld 1\n", done);
            break;
        }
    }
    std::printf("keys %ld\n", done);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: registration_host register|unregister|cycle|keys MODULE|PREFIX COUNT\n");
        return 2;
    }
    std::string command = argv[1];
    long count = std::strtol(argv[3], nullptr, 10);
    if (command == "keys") return RunKeys(argv[2], count);
    if (command == "register" || command == "unregister" || command == "cycle")
        return RunExports(command, argv[2], count);
    std::fprintf(stderr, "registration_host: unknown command '%s'\n", command.c_str());
    return 2;
}
