// shell_path.cpp - the shell's path-text routines for Windows path text,
// as portable code (see shell_path.h).
//
// The element routines share one model of a path: a root (see RootLength)
// followed by elements separated by "\" or "/". Empty elements, written
// as doubled separators, count for nothing.
#include "platform/shell_path.h"

#include <string>
#include <vector>

#include "platform/wide_text.h"

namespace kdplatform {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t Length(const KDWCHAR* text) {
    std::size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

bool IsSeparator(KDWCHAR ch) { return ch == KDTEXT('\\') || ch == KDTEXT('/'); }
bool IsAsciiLetter(KDWCHAR ch) {
    return (ch >= KDTEXT('a') && ch <= KDTEXT('z')) || (ch >= KDTEXT('A') && ch <= KDTEXT('Z'));
}
bool IsAsciiDigit(KDWCHAR ch) { return ch >= KDTEXT('0') && ch <= KDTEXT('9'); }

// Case and separator folding for comparisons of path text.
KDWCHAR Fold(KDWCHAR ch) { return ch == KDTEXT('/') ? KDTEXT('\\') : ToWideLower(ch); }

bool EqualFolded(const KDWCHAR* a, const KDWCHAR* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Where the server name of a UNC text starts ("\\server" at 2, the long
// form "\\?\UNC\server" at 8), or kNone for a text that is not UNC.
std::size_t UncServerStart(const KDWCHAR* p) {
    if (p == nullptr || p[0] != KDTEXT('\\') || p[1] != KDTEXT('\\')) return kNone;
    if (p[2] == KDTEXT('?') && p[3] == KDTEXT('\\')) {
        bool unc = ToWideLower(p[4]) == KDTEXT('u') && ToWideLower(p[5]) == KDTEXT('n') &&
                   ToWideLower(p[6]) == KDTEXT('c') && p[7] == KDTEXT('\\');
        return unc ? 8 : kNone;
    }
    return 2;
}

std::size_t FindBackslash(const KDWCHAR* p, std::size_t from, std::size_t n) {
    while (from < n && p[from] != KDTEXT('\\')) ++from;
    return from;
}

// Length of the root of a path of n code units: a UNC server and share
// with the backslash after them (or all of a text that ends inside them),
// "X:\", "X:", a single leading separator; 0 for a relative path. With
// `slashes` false only backslashes separate, as the shell's
// classification routines have it; UNC names need backslashes either way.
std::size_t RootLength(const KDWCHAR* p, std::size_t n, bool slashes) {
    auto separator = [slashes](KDWCHAR ch) { return ch == KDTEXT('\\') || (slashes && ch == KDTEXT('/')); };
    std::size_t server = UncServerStart(p);
    if (server != kNone) {
        std::size_t i = FindBackslash(p, server, n);
        if (i == n) return n;
        i = FindBackslash(p, i + 1, n);
        return i == n ? n : i + 1;
    }
    // The long form of a local path, "\\?\C:\...": the prefix belongs to
    // the root.
    if (n >= 4 && p[0] == KDTEXT('\\') && p[1] == KDTEXT('\\') && p[2] == KDTEXT('?') && p[3] == KDTEXT('\\'))
        return 4 + RootLength(p + 4, n - 4, slashes);
    if (n >= 2 && IsAsciiLetter(p[0]) && p[1] == KDTEXT(':')) return n >= 3 && separator(p[2]) ? 3 : 2;
    if (n >= 1 && separator(p[0])) return 1;
    return 0;
}

// A root that ".." cannot climb above: all but "X:" (drive-relative) and
// none.
bool IsAbsoluteRoot(const KDWCHAR* p, std::size_t rootLength) {
    return rootLength > 0 && !(rootLength == 2 && p[1] == KDTEXT(':'));
}

struct Element {
    std::size_t start;
    std::size_t length;
    KDWCHAR separator;  // the one written after it, or 0 at the end
};

// The non-empty elements of p[from, n).
std::vector<Element> Elements(const KDWCHAR* p, std::size_t from, std::size_t n) {
    std::vector<Element> elements;
    std::size_t i = from;
    while (i < n) {
        std::size_t start = i;
        while (i < n && !IsSeparator(p[i])) ++i;
        KDWCHAR separator = i < n ? p[i] : KDWCHAR(0);
        if (i > start) elements.push_back({start, i - start, separator});
        if (i < n) ++i;
    }
    return elements;
}

bool IsDot(const KDWCHAR* p, const Element& e) { return e.length == 1 && p[e.start] == KDTEXT('.'); }
bool IsDotDot(const KDWCHAR* p, const Element& e) {
    return e.length == 2 && p[e.start] == KDTEXT('.') && p[e.start + 1] == KDTEXT('.');
}

bool SameElement(const KDWCHAR* a, const Element& x, const KDWCHAR* b, const Element& y) {
    return x.length == y.length && EqualFolded(a + x.start, b + y.start, x.length);
}

// Roots equal without regard to case and to the separator after them.
bool SameRoot(const KDWCHAR* a, std::size_t ra, const KDWCHAR* b, std::size_t rb) {
    auto withoutSeparator = [](const KDWCHAR* p, std::size_t r) {
        return r >= 2 && IsSeparator(p[r - 1]) && !IsSeparator(p[r - 2]) ? r - 1 : r;
    };
    ra = withoutSeparator(a, ra);
    rb = withoutSeparator(b, rb);
    return ra == rb && EqualFolded(a, b, ra);
}

// Copies `text` with its terminator into a shell buffer; false (buffer
// emptied) when it does not fit.
bool ToShellBuffer(const std::basic_string<KDWCHAR>& text, KDWCHAR* buffer) {
    if (text.size() >= kShellPathCapacity) {
        buffer[0] = 0;
        return false;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return true;
}

}  // namespace

bool IsUncPath(const KDWCHAR* path) { return UncServerStart(path) != kNone; }

bool IsUrlPath(const KDWCHAR* path) {
    if (path == nullptr || !IsAsciiLetter(path[0])) return false;
    std::size_t i = 1;
    while (IsAsciiLetter(path[i]) || IsAsciiDigit(path[i]) || path[i] == KDTEXT('+') || path[i] == KDTEXT('-') ||
           path[i] == KDTEXT('.'))
        ++i;
    return i >= 2 && path[i] == KDTEXT(':');
}

bool IsUncServer(const KDWCHAR* path) {
    std::size_t server = UncServerStart(path);
    if (server == kNone) return false;
    std::size_t n = Length(path);
    return FindBackslash(path, server, n) == n;
}

bool IsUncServerShare(const KDWCHAR* path) {
    std::size_t server = UncServerStart(path);
    if (server == kNone) return false;
    std::size_t n = Length(path);
    std::size_t slash = FindBackslash(path, server, n);
    return slash + 1 < n && FindBackslash(path, slash + 1, n) == n;
}

const KDWCHAR* SkipPathRoot(const KDWCHAR* path) {
    std::size_t root = RootLength(path, Length(path), false);
    return root == 0 ? nullptr : path + root;
}

bool IsPathRoot(const KDWCHAR* path) {
    std::size_t n = Length(path);
    if (n == 1) return path[0] == KDTEXT('\\');
    if (n == 3 && IsAsciiLetter(path[0]) && path[1] == KDTEXT(':') && path[2] == KDTEXT('\\')) return true;
    std::size_t server = UncServerStart(path);
    if (server == kNone) return false;
    std::size_t serverEnd = FindBackslash(path, server, n);
    if (serverEnd == n) return true;  // "\\server"
    std::size_t shareEnd = FindBackslash(path, serverEnd + 1, n);
    if (shareEnd == serverEnd + 1) return false;  // no share: "\\server\"
    return shareEnd >= n - 1;                     // "\\server\share", with one "\" after it or none
}

bool SplitWidePath(const KDWCHAR* path, KDWCHAR* drive, std::size_t driveSize, KDWCHAR* directory,
                   std::size_t directorySize, KDWCHAR* name, std::size_t nameSize, KDWCHAR* extension,
                   std::size_t extensionSize) {
    std::size_t n = Length(path);
    std::size_t driveEnd = n >= 2 && path[1] == KDTEXT(':') ? 2 : 0;
    std::size_t nameStart = n;
    while (nameStart > driveEnd && !IsSeparator(path[nameStart - 1])) --nameStart;
    std::size_t dot = n;
    for (std::size_t i = n; i > nameStart; --i) {
        if (path[i - 1] == KDTEXT('.')) {
            dot = i - 1;
            break;
        }
    }
    struct Part {
        KDWCHAR* buffer;
        std::size_t size;
        std::size_t start, end;
    } parts[] = {{drive, driveSize, 0, driveEnd},
                 {directory, directorySize, driveEnd, nameStart},
                 {name, nameSize, nameStart, dot},
                 {extension, extensionSize, dot, n}};
    bool fits = true;
    for (const Part& part : parts)
        if (part.buffer != nullptr && part.end - part.start >= part.size) fits = false;
    for (const Part& part : parts) {
        if (part.buffer == nullptr || part.size == 0) continue;
        std::size_t count = fits ? part.end - part.start : 0;
        for (std::size_t i = 0; i < count; ++i) part.buffer[i] = path[part.start + i];
        part.buffer[count] = 0;
    }
    return fits;
}

bool CanonicalizePath(KDWCHAR* buffer, const KDWCHAR* path) {
    std::size_t n = Length(path);
    if (n >= kShellPathCapacity) {
        buffer[0] = 0;
        return false;
    }
    std::size_t root = RootLength(path, n, true);
    bool absolute = IsAbsoluteRoot(path, root);
    std::vector<Element> kept;
    for (const Element& e : Elements(path, root, n)) {
        if (IsDot(path, e)) continue;
        if (IsDotDot(path, e)) {
            if (!kept.empty() && !IsDotDot(path, kept.back())) {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(e);  // relative: nothing to climb out of here
            }
            continue;
        }
        kept.push_back(e);
    }
    bool trailingSeparator = n > root && IsSeparator(path[n - 1]);
    std::basic_string<KDWCHAR> out(path, root);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out.append(path + kept[i].start, kept[i].length);
        if (i + 1 < kept.size() || trailingSeparator) out += kept[i].separator;
    }
    // Text that would now read as a drive ("./C:x" giving "C:x", "\..\:"
    // giving "\:"), or whose root would now run further ("\\?\.\C:x"
    // giving "\\?\C:x"), keeps a "." element in front of its first
    // element, so that the canonical form has the root that was written and
    // canonicalising it again changes nothing.
    bool newDrive = out.size() >= 2 && out[1] == KDTEXT(':') && !(n >= 2 && path[1] == KDTEXT(':'));
    if (newDrive || RootLength(out.c_str(), out.size(), true) != root) {
        KDWCHAR separator = path[kept[0].start - 1];
        out.insert(root, {KDTEXT('.'), separator});
    }
    return ToShellBuffer(out, buffer);
}

int CommonPathPrefix(const KDWCHAR* a, const KDWCHAR* b, KDWCHAR* prefix) {
    std::size_t na = Length(a), nb = Length(b);
    std::size_t ra = RootLength(a, na, true), rb = RootLength(b, nb, true);
    std::size_t end = 0;
    if (ra == rb && EqualFolded(a, b, ra)) {
        std::vector<Element> ea = Elements(a, ra, na), eb = Elements(b, rb, nb);
        std::size_t common = 0;
        while (common < ea.size() && common < eb.size() && SameElement(a, ea[common], b, eb[common])) ++common;
        if (common > 0) {
            end = ea[common - 1].start + ea[common - 1].length;
        } else {
            end = ra;
            // A UNC root is named without the backslash after its share.
            if (IsUncPath(a) && end > 0 && a[end - 1] == KDTEXT('\\')) --end;
        }
    }
    if (prefix != nullptr) {
        for (std::size_t i = 0; i < end; ++i) prefix[i] = a[i];
        prefix[end] = 0;
    }
    return static_cast<int>(end);
}

bool RelativePathBetween(KDWCHAR* buffer, const KDWCHAR* from, uint32_t fromAttributes, const KDWCHAR* to,
                         uint32_t /*toAttributes*/) {
    buffer[0] = 0;
    std::size_t nf = Length(from), nt = Length(to);
    if (nf >= kShellPathCapacity || nt >= kShellPathCapacity) return false;
    std::size_t rf = RootLength(from, nf, true), rt = RootLength(to, nt, true);
    if (!SameRoot(from, rf, to, rt)) return false;
    if ((fromAttributes & kPathAttributeDirectory) == 0) {
        // A file: its folder is what the path is relative to.
        while (nf > rf && IsSeparator(from[nf - 1])) --nf;
        while (nf > rf && !IsSeparator(from[nf - 1])) --nf;
    }
    std::vector<Element> ef = Elements(from, rf, nf), et = Elements(to, rt, nt);
    std::size_t common = 0;
    while (common < ef.size() && common < et.size() && SameElement(from, ef[common], to, et[common])) ++common;
    if (rf == 0 && common == 0) return false;

    std::basic_string<KDWCHAR> out;
    std::size_t up = ef.size() - common;
    if (up == 0) out = KDTEXT(".");
    for (std::size_t i = 0; i < up; ++i) out += i == 0 ? KDTEXT("..") : KDTEXT("\\..");
    for (std::size_t i = common; i < et.size(); ++i) {
        out += KDTEXT('\\');
        out.append(to + et[i].start, et[i].length);
    }
    if (nt > rt && IsSeparator(to[nt - 1])) out += KDTEXT('\\');
    return ToShellBuffer(out, buffer);
}

bool IsSameRootPath(const KDWCHAR* a, const KDWCHAR* b) {
    std::size_t na = Length(a), nb = Length(b);
    std::size_t ra = RootLength(a, na, true), rb = RootLength(b, nb, true);
    return ra > 0 && rb > 0 && SameRoot(a, ra, b, rb);
}

}  // namespace kdplatform
