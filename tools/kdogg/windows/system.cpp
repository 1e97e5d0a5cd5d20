// system.cpp (Windows) - see system.h. Paths are UTF-8 in the tool and
// UTF-16 at the system; the arguments come from the wide command line.
#include "system.h"

// windows.h first, in a block of its own: shellapi.h needs what it declares.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>

#include "platform/message_format.h"
#include "platform/unicode.h"

namespace kdogg {
namespace sys {
namespace {

// Built from pointer and length, so a zero byte inside the text does not end it early.
std::wstring Wide(const std::string& utf8) { return kdplatform::DecodeUtf8(utf8.data(), utf8.size()); }

std::string Utf8(const wchar_t* text, std::size_t count) { return kdplatform::EncodeUtf8Lenient(text, count); }

// The system's text for `code`, or its number where the system has none.
std::string ErrorText(DWORD code) {
    std::string text = kdplatform::SystemMessageLine(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// The temporary file that a console event removes. The handler runs on a
// thread of its own; the file was opened with FILE_SHARE_DELETE, so the
// deletion takes effect when the process, ended by the default handler
// that runs next, closes it.
std::atomic<const wchar_t*> gTemporary{nullptr};

// FALSE passes the event on to the next handler. TRUE would claim it as handled, and the process
// would run on with its temporary file gone.
BOOL WINAPI OnConsoleEvent(DWORD) {
    if (const wchar_t* path = gTemporary.load()) DeleteFileW(path);
    return FALSE;
}

// Loops because WriteFile takes a 32-bit count and may write less than asked. Pieces are capped at
// 1 GiB, so 2.5 GiB goes out as 1, 1 and 0.5 GiB. A call that succeeds with nothing written counts
// as a failure, or the loop would never end. Zero bytes succeed without a call.
bool WriteAll(HANDLE handle, const void* data, std::size_t bytes, std::string& reason) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes), written = 0;
        if (!WriteFile(handle, p, chunk, &written, nullptr) || written == 0) {
            reason = ErrorText(GetLastError());
            return false;
        }
        p += written;
        bytes -= written;
    }
    return true;
}

// Writes straight to the handle, so what was written stays even when Commit is never called. Only
// an owned handle is closed; the process's standard output stays open.
class DirectOutput : public Output {
public:
    DirectOutput(HANDLE handle, bool owned, bool standard) : handle_(handle), owned_(owned), standard_(standard) {}
    ~DirectOutput() override {
        if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool Write(const void* data, std::size_t bytes, std::string& reason) override {
        return WriteAll(handle_, data, bytes, reason);
    }
    bool Commit(std::string&) override {
        if (owned_) CloseHandle(handle_);
        // Marks the handle as done with, so that the destructor does not close it a second time.
        handle_ = INVALID_HANDLE_VALUE;
        return true;
    }
    bool IsStandardOutput() const override { return standard_; }

private:
    HANDLE handle_;
    bool owned_, standard_;
};

// Writes to a temporary file and moves it over the target in Commit, so the target keeps its old
// content until the new one is complete. A valid `handle_` means "not committed yet": destroyed in
// that state, the object deletes the temporary file.
class ReplacingOutput : public Output {
public:
    ReplacingOutput(HANDLE handle, std::wstring temporary, std::wstring target)
        : handle_(handle), temporary_(std::move(temporary)), target_(std::move(target)) {
        // The slot points into `temporary_`'s own buffer, so that string must not change until
        // Release has cleared the slot. There is one slot for the process, hence room for one such
        // output at a time. It is filled before the handler is registered, so the handler finds
        // the path from its first call.
        gTemporary.store(temporary_.c_str());
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    }
    ~ReplacingOutput() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            DeleteFileW(temporary_.c_str());
        }
        Release();
    }
    bool Write(const void* data, std::size_t bytes, std::string& reason) override {
        return WriteAll(handle_, data, bytes, reason);
    }
    bool Commit(std::string& reason) override {
        // A failed close may mean lost data, so the move is then skipped and the target left as it
        // was.
        bool ok = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        ok = ok && MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) {
            // Read before DeleteFileW, which may overwrite the thread's last error.
            reason = ErrorText(GetLastError());
            DeleteFileW(temporary_.c_str());
        }
        Release();
        return ok;
    }
    bool IsStandardOutput() const override { return false; }

private:
    void Release() {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        gTemporary.store(nullptr);
    }
    HANDLE handle_;
    std::wstring temporary_, target_;
};

// Shares everything, so that this open does not itself shut out other users of the file.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory. With `access` 0 the handle
// serves for queries only and needs no right to read.
HANDLE OpenExisting(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Compares volume and file index instead of names, so another spelling of the path or a hard link
// still counts as the same file. Both handles stay open during the comparison, as an index is only
// sure to be unique while its file is open. An `other` that cannot be opened counts as different.
bool SameFile(HANDLE a, const std::wstring& other) {
    HANDLE b = OpenExisting(other, 0);
    if (b == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION x, y;
    bool same = GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
                x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
                x.nFileIndexLow == y.nFileIndexLow;
    CloseHandle(b);
    return same;
}

}  // namespace

// Ignores its parameters and splits the wide command line anew, which keeps characters outside the
// ANSI code page. The program's name is left out. CommandLineToArgvW returns the array and its
// strings as one block, so one LocalFree releases both.
std::vector<std::string> Arguments(int, char**) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return words;
    for (int i = 1; i < count; ++i) words.push_back(Utf8(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return words;
}

PathKind Inspect(const std::string& path, std::string& reason) {
    const std::wstring wide = Wide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        reason = ErrorText(code);
        // Errors other than a denied access count as missing; `reason` still holds the system's
        // own text.
        return code == ERROR_ACCESS_DENIED ? PathKind::kNoAccess : PathKind::kMissing;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
    HANDLE handle = OpenExisting(wide, 0);
    // The attributes showed that the path exists, so a failed open does not make it missing.
    if (handle == INVALID_HANDLE_VALUE) return PathKind::kFile;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_PIPE) return PathKind::kPipe;
    if (type == FILE_TYPE_CHAR) return PathKind::kDevice;
    return PathKind::kFile;
}

// Reads at most `limit` bytes, which must fit ReadFile's 32-bit count. A shorter file is no error:
// `bytes` is cut to what came. After a read error `bytes` still has the full length, with zeros
// after what was read, and is not to be used.
bool ReadStart(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
    HANDLE handle = OpenExisting(Wide(path), GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = ErrorText(GetLastError());
        return false;
    }
    bytes.assign(limit, '\0');
    std::size_t got = 0;
    // A pipe may deliver less than asked for, so reading goes on until the limit or a read of zero
    // bytes, the end of the file.
    while (got < limit) {
        DWORD n = 0;
        if (!ReadFile(handle, bytes.data() + got, static_cast<DWORD>(limit - got), &n, nullptr)) {
            reason = ErrorText(GetLastError());
            CloseHandle(handle);
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    CloseHandle(handle);
    bytes.resize(got);
    return true;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// Standard output and existing targets that are no disk files are written directly. An existing
// disk file or a new name goes through a temporary file. The input file and directories are
// refused before anything is created.
std::unique_ptr<Output> OpenOutput(const std::string& target, const std::string& input, std::string& reason) {
    if (target == "-") {
        // Later writes bypass the C library's buffer, so what it still holds must go out first.
        std::fflush(stdout);
        return std::make_unique<DirectOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false, true);
    }
    // Links are not followed here: MoveFileExW replaces a link to a file
    // with the file, which only the POSIX form avoids.
    const std::wstring path = Wide(target);
    HANDLE existing = OpenExisting(path, 0);
    if (existing != INVALID_HANDLE_VALUE) {
        const bool same = SameFile(existing, Wide(input));
        BY_HANDLE_FILE_INFORMATION info;
        const bool folder =
            GetFileInformationByHandle(existing, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        if (same) {
            reason = "it is the input file";
            return nullptr;
        }
        if (folder) {
            reason = "it is a directory";
            return nullptr;
        }
        if (type != FILE_TYPE_DISK) {
            // NUL, CON, a pipe: written as it is.
            HANDLE handle = OpenExisting(path, GENERIC_WRITE);
            if (handle == INVALID_HANDLE_VALUE) {
                reason = ErrorText(GetLastError());
                return nullptr;
            }
            return std::make_unique<DirectOutput>(handle, true, false);
        }
    }
    // The temporary file goes into the target's own folder, because MoveFileExW without
    // MOVEFILE_COPY_ALLOWED cannot move to another volume. For "out\a.wav" the folder is "out\"
    // and the name "a.wav".
    std::size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[40];
        // With process 0x1a2c and tick count 0x5f00, "a.wav" gets ".a.wav.kdogg-1a2c-5f00".
        swprintf(suffix, 40, L".kdogg-%lx-%x", GetCurrentProcessId(), GetTickCount() + attempt);
        std::wstring temporary = folder + L"." + name + suffix;
        // CREATE_NEW fails on a name already taken instead of opening that file. Only that failure
        // is worth another name; others end the loop.
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return std::make_unique<ReplacingOutput>(handle, temporary, path);
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    reason = ErrorText(GetLastError());
    return nullptr;
}

}  // namespace sys
}  // namespace kdogg
