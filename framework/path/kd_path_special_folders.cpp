// kd_path_special_folders.cpp - KdPath for the system's well-known
// folders, the temporary folder and the running executable.
//
// Each kind maps to a CSIDL value (or to one of four special rules) and
// is resolved anew on every construction through the platform's folder
// services (platform/special_folders.h): the CSIDL folder first, the
// known-folder lookup when that gives nothing. The system's text is kept
// as it comes (on Linux: "/home/user/.config/"); a folder gains a
// trailing separator when it has none.
#include "framework/path/kd_path.h"

#include <string>

#include "platform/known_folders.h"
#include "platform/shell_path.h"
#include "platform/special_folders.h"

namespace KdOSAL {

namespace {

constexpr uint32_t kShellBuffer = static_cast<uint32_t>(kdplatform::kShellPathCapacity);
constexpr int kNotByCsidl = -1;

// The CSIDL value of each kind; kNotByCsidl for the kinds resolved by a
// rule of their own (Temp, VstPlugins, ProcessDirectory, ProcessFile).
constexpr int kCsidlOfKind[KdPath::kSpecialFolderCount] = {
    0x1A, 0x23, 0x2E,        0x17,        0x16,        0x18, 0x2D, kNotByCsidl,  // 0-7
    0x21, 0x00, 0x10,        0x11,        0x06,        0x14, 0x20, 0x1C,         // 8-15
    0x0D, 0x27, 0x05,        0x28,        0x15,        0x26, 0x2B, 0x25,         // 16-23
    0x24, 0x12, 0x13,        0x2F,        0x35,        0x3A, 0x36, 0x37,         // 24-31
    0x3D, 0x31, 0x05,        0x0E,        kNotByCsidl, 0x2A, 0x2C, 0x38,         // 32-39
    0x39, 0x29, kNotByCsidl, kNotByCsidl, 0x22,        0x30, 0x3B,               // 40-46
};

const KDWCHAR kVstPluginsSubPath[] = KDTEXT("VSTPlugins\\");

// A text filled by one of the platform's buffer routines.
template <typename Fill>
KdString FromShellBuffer(bool& ok, Fill fill) {
    KdString text;
    KDWCHAR* buffer = text.ResizeBuffer(static_cast<int32_t>(kShellBuffer));
    buffer[0] = 0;
    ok = fill(buffer);
    text.CommitBuffer();
    return text;
}

}  // namespace

bool KdPath::ResolveSpecialFolder(int folder, KdString& text) {
    bool success = false;
    bool folderSeparator = true;
    switch (folder) {
        case Temp:
            text = FromShellBuffer(success,
                                   [](KDWCHAR* b) { return kdplatform::GetTempFolderPath(b, kShellBuffer) != 0; });
            break;
        case ProcessDirectory:
        case ProcessFile: {
            text = FromShellBuffer(success,
                                   [](KDWCHAR* b) { return kdplatform::GetExecutableFilePath(b, kShellBuffer) != 0; });
            if (folder == ProcessFile) {
                folderSeparator = false;
            } else {
                // The executable's file name goes; the rest stays as the
                // system wrote it.
                KdPath executable(text);
                text = text.Left(text.Length() - executable.GetName().Length() - executable.GetExtension().Length());
            }
            break;
        }
        case VstPlugins:
            text = KdPath(ProgramFiles, kVstPluginsSubPath).GetFullPath();
            success = true;
            break;
        default: {
            int csidl = folder >= 0 && folder < kSpecialFolderCount ? kCsidlOfKind[folder] : kCsidlOfKind[Desktop];
            text = FromShellBuffer(
                success, [csidl](KDWCHAR* b) { return kdplatform::GetCsidlFolderPath(csidl, b, kShellBuffer); });
            const GUID* id = KnownFolderForCsidl(csidl);
            if (text.IsEmpty() && id != nullptr) {
                std::basic_string<KDWCHAR> found;
                kdplatform::KnownFolderAnswer answer = kdplatform::GetKnownFolderPath(*id, found);
                if (answer != kdplatform::KnownFolderAnswer::kUnavailable) {
                    success = answer == kdplatform::KnownFolderAnswer::kFound;
                    text = KdString(found.data(), static_cast<int32_t>(found.size()));
                }
            }
            break;
        }
    }
    // An empty answer is no folder: there is nothing to put a sub-path
    // below.
    if (!success || text.IsEmpty()) {
        text = KdString();
        return false;
    }
    if (folderSeparator) AddTrailingSeparator(text);
    return true;
}

KdPath::KdPath(SpecialFolder folder, const KDWCHAR* subPath) : KdPath() {
    KdString text;
    bool resolved = ResolveSpecialFolder(folder, text);
    KdPath::Assign(text);
    if (resolved && subPath != nullptr) Append(subPath);
}

bool KdPath::IsSpecialFolder() const {
    for (int kind = 0; kind < kSpecialFolderCount; ++kind)
        if (IsSpecialFolder(static_cast<SpecialFolder>(kind))) return true;
    return false;
}

bool KdPath::IsSpecialFolder(SpecialFolder folder) const { return *this == KdPath(folder); }

const GUID* KdPath::KnownFolderForCsidl(int csidl) { return kdplatform::KnownFolderIdForCsidl(csidl); }

}  // namespace KdOSAL
