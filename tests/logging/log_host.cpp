// log_host.cpp - a minimal host for the logging tests.
//
// Logging is configured while the module loads, from files beside the
// host's executable, so each test copies this program into a folder of its
// own with the property files of its case and runs it there:
//
//   kd_log_host MODULE [CYCLES]
//
// Each cycle sets KD_TEST_CYCLE to its number, loads the module, makes a
// reader, releases it and unloads the module. The report goes to standard
// error, one line each, prefixed "kd_log_host: "; standard output is left
// to what the module's logging writes there.
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "hostkit/module.h"

namespace {

int CountThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

// A joined thread may stay listed for a moment after it has ended: wait a
// little for the count to come down to `want`.
int ThreadsSettledAt(int want) {
    int count = CountThreads();
    for (int i = 0; i < 100 && count != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = CountThreads();
    }
    return count;
}

void Report(const std::string& line) { std::fprintf(stderr, "kd_log_host: %s\n", line.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kd_log_host MODULE [CYCLES]\n");
        return 2;
    }
    const std::string modulePath = argv[1];
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1;
    // A sanitizer's runtime may start a helper thread of its own with the
    // first thread the process makes: make one first, so that the helper is
    // part of the baseline.
    pid_t helper = 0;
    std::thread([&helper] { helper = gettid(); }).join();
    const std::string helperTask = "/proc/self/task/" + std::to_string(helper);
    for (int i = 0; i < 100 && access(helperTask.c_str(), F_OK) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int baseline = CountThreads();
    Report("threads-before " + std::to_string(baseline));

    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string n = std::to_string(cycle);
        setenv("KD_TEST_CYCLE", n.c_str(), 1);
        hostkit::Module module;
        std::string error;
        if (!module.Load(modulePath, &error)) {
            Report("cycle " + n + " load-failed " + error);
            return 1;
        }
        HRESULT hr = E_FAIL;
        module.CreateReader(&hr).Reset();
        Report("cycle " + n + " reader " + (hr == S_OK ? "ok" : "failed"));
        module.Unload();

        void* pinned = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        Report("cycle " + n + " after-unload " + (pinned != nullptr ? "pinned" : "unmapped"));
        if (pinned != nullptr) dlclose(pinned);
        Report("cycle " + n + " threads-after " + std::to_string(ThreadsSettledAt(baseline)));
    }
    return 0;
}
