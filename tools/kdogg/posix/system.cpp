// system.cpp (POSIX) - see system.h.
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kdogg {
namespace sys {
namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

// The temporary file that an interrupt removes, and the dispositions the
// signals had before. One output at a time: the tool decodes one file.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
const char* volatile gTemporary = nullptr;
struct sigaction gPrevious[sizeof kInterrupts / sizeof kInterrupts[0]];

// Async-signal-safe: removes the file and lets the signal take its default
// course (SA_RESETHAND put the default back; the raised signal is delivered
// when the handler returns), so the caller sees the process ended by the
// signal, as a shell shows with 128 + its number (130 for SIGINT).
void OnInterrupt(int signal) {
    if (const char* path = gTemporary) unlink(path);
    raise(signal);
}

void CatchInterrupts(const char* temporary) {
    gTemporary = temporary;
    for (std::size_t i = 0; i < sizeof kInterrupts / sizeof kInterrupts[0]; ++i) {
        sigaction(kInterrupts[i], nullptr, &gPrevious[i]);
        // A signal the process was started ignoring (nohup, a background
        // job) stays ignored.
        if (gPrevious[i].sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        sigaction(kInterrupts[i], &action, nullptr);
    }
}

void ReleaseInterrupts() {
    for (std::size_t i = 0; i < sizeof kInterrupts / sizeof kInterrupts[0]; ++i)
        sigaction(kInterrupts[i], &gPrevious[i], nullptr);
    gTemporary = nullptr;
}

bool WriteAll(int fd, const void* data, std::size_t bytes, std::string& reason) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = ErrnoText(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// Standard output, or a device or pipe the user named: written in place.
class DirectOutput : public Output {
public:
    DirectOutput(int fd, bool owned, bool standard) : fd_(fd), owned_(owned), standard_(standard) {}
    ~DirectOutput() override {
        if (owned_ && fd_ >= 0) close(fd_);
    }
    bool Write(const void* data, std::size_t bytes, std::string& reason) override {
        return WriteAll(fd_, data, bytes, reason);
    }
    bool Commit(std::string& reason) override {
        int fd = fd_;
        fd_ = -1;
        if (owned_ && close(fd) != 0) {
            reason = ErrnoText(errno);
            return false;
        }
        return true;
    }
    bool IsStandardOutput() const override { return standard_; }

private:
    int fd_;
    bool owned_, standard_;
};

// A file written under a temporary name beside its target.
class ReplacingOutput : public Output {
public:
    ReplacingOutput(int fd, std::string temporary, std::string target)
        : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {
        CatchInterrupts(temporary_.c_str());
    }
    ~ReplacingOutput() override {
        if (fd_ >= 0) {
            close(fd_);
            unlink(temporary_.c_str());
        }
        ReleaseInterrupts();
    }
    bool Write(const void* data, std::size_t bytes, std::string& reason) override {
        return WriteAll(fd_, data, bytes, reason);
    }
    bool Commit(std::string& reason) override {
        int fd = fd_;
        fd_ = -1;
        bool ok = close(fd) == 0 && rename(temporary_.c_str(), target_.c_str()) == 0;
        if (!ok) {
            reason = ErrnoText(errno);
            unlink(temporary_.c_str());
        }
        ReleaseInterrupts();
        return ok;
    }
    bool IsStandardOutput() const override { return false; }

private:
    int fd_;
    std::string temporary_, target_;
};

// The name a chain of symbolic links ends at, so that writing through a
// link replaces the file it points to and keeps the link. A link that
// points nowhere yields the name it points at, which is then created.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(n));
        if (link[0] == '/') {
            path = link;
        } else {
            std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return path;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

PathKind Inspect(const std::string& path, std::string& reason) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        reason = ErrnoText(errno);
        return errno == EACCES || errno == EPERM ? PathKind::kNoAccess : PathKind::kMissing;
    }
    if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return PathKind::kPipe;
    if (S_ISCHR(info.st_mode)) return PathKind::kDevice;
    return PathKind::kFile;
}

bool ReadStart(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = ErrnoText(errno);
        return false;
    }
    bytes.assign(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = ErrnoText(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    return true;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::unique_ptr<Output> OpenOutput(const std::string& target, const std::string& input, std::string& reason) {
    if (target == "-") return std::make_unique<DirectOutput>(STDOUT_FILENO, false, true);
    const std::string path = FollowLinks(target);
    struct stat existing;
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists) {
        struct stat source;
        if (stat(input.c_str(), &source) == 0 && source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
            reason = "it is the input file";
            return nullptr;
        }
        if (S_ISDIR(existing.st_mode)) {
            reason = "it is a directory";
            return nullptr;
        }
        if (!S_ISREG(existing.st_mode)) {
            // /dev/null, a terminal, a named pipe: replacing it would be
            // wrong, so it is written as it is.
            int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                reason = ErrnoText(errno);
                return nullptr;
            }
            return std::make_unique<DirectOutput>(fd, true, false);
        }
    }
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".kdogg-XXXXXX";
    // An interrupt that comes while the temporary file is being made waits
    // until the handler that removes it is in place.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (int signal : kInterrupts) sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = ErrnoText(errno);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return nullptr;
    }
    // mkostemp makes the file private; the result gets the mode a new file
    // gets, or the mode and owner of the file it replaces.
    if (exists) {
        fchmod(fd, existing.st_mode & 0777);
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away; others keep their own.
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::unique_ptr<Output> output = std::make_unique<ReplacingOutput>(fd, temporary, path);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return output;
}

}  // namespace sys
}  // namespace kdogg
