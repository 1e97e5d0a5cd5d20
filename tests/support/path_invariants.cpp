// path_invariants.cpp - the split and normalisation properties of KdPath
// (see path_invariants.h).
#include "support/path_invariants.h"

#include <cstdio>

#include "framework/path/kd_path.h"

namespace kdtest {
namespace {

using KdOSAL::KdPath;
using KdOSAL::KdString;

// Puts one text through KdPath in several ways and stops at the first result that breaks a
// property. CheckPathInvariants tests AssignNormalized first, then Canonicalize, and calls
// Exercise only when all of that held. Texts are compared with Same, and a mismatch leaves through
// Fail, which uses Printable to make both the input and the result readable.
std::string Printable(const KDWCHAR* text) {
    std::string out = "\"";
    for (; text != nullptr && *text != 0; ++text) {
        if (*text >= 0x20 && *text < 0x7F) {
            out += static_cast<char>(*text);
        } else {
            // Holds the backslash, the u, up to eight hexadecimal digits and the terminator. A
            // unit of 0xE9 is written with four digits, as 00E9.
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(*text));
            out += buffer;
        }
    }
    return out + "\"";
}

// The result is false in every case, so a check can report and leave in one statement. The message
// is built only when the caller asked for one.
bool Fail(std::string* failure, const char* what, const KdString& input, const KdString& got) {
    if (failure != nullptr) *failure = std::string(what) + " for " + Printable(input) + ": " + Printable(got);
    return false;
}

// Exact equality by stored text (KdString's == stops at a NUL).
bool Same(const KdString& a, const KdString& b) {
    // Equal lengths keep the index below within both strings.
    if (a.Length() != b.Length()) return false;
    for (int32_t i = 0; i < a.Length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

KdString Joined(const KdPath& p) { return p.GetDrive() + p.GetDirectory() + p.GetName() + p.GetExtension(); }

// Operations whose results have no simple property here; under the
// sanitizers and a fuzzer they must simply run cleanly.
void Exercise(const KdString& input) {
    KdPath path(input);
    // Each operation that changes a path gets its own copy, so it starts from the input and not
    // from another operation's result.
    KdPath parent(path);
    parent.ToParent();
    KdPath appended(path);
    appended.Append(KDTEXT("sub"));
    KdPath lower(path);
    lower.ToLower();
    KdPath valid(path);
    valid.MakeValid();
    KdString relative;
    path.RelativePathTo(parent.GetFullPath(), relative);
    (void)path.GetCommonPrefix(parent);
    (void)path.IsInside(parent);
    (void)path.IsSameRoot(appended);
    (void)path.IsRoot();
    (void)path.IsUNCServer();
    (void)path.GetLastDirectoryName();
    KdPath replaced(path);
    replaced.ReplaceLastDirectory(KDTEXT("x"));
    KdPath combined;
    path.Combine(KdPath(KDTEXT("rel\\f.txt")), combined);
}

}  // namespace

bool CheckPathInvariants(const KDWCHAR* text, std::size_t length, std::string* failure) {
    // The bound is tested before the unit is read, so the text needs no terminator within length
    // units.
    std::size_t n = 0;
    while (n < length && text[n] != 0) ++n;
    KdString input(text, static_cast<int32_t>(n));

    KdPath normalized;
    normalized.AssignNormalized(input);
    const KdString& full = normalized.GetFullPath();
    if (!Same(Joined(normalized), full))
        return Fail(failure, "components differ from the normalised text", input, full);

    // The plain constructor must split the normalised text just as AssignNormalized did.
    KdPath fresh(full);
    if (!Same(fresh.GetDrive(), normalized.GetDrive()) || !Same(fresh.GetDirectory(), normalized.GetDirectory()) ||
        !Same(fresh.GetName(), normalized.GetName()) || !Same(fresh.GetExtension(), normalized.GetExtension()))
        return Fail(failure, "the normalised text splits differently", input, Joined(fresh));
    if (!Same(fresh.GetFullPath(), full))
        return Fail(failure, "assigning the normalised text changes it", input, fresh.GetFullPath());
    // The kind is compared with that of the raw input; comparing two normalised paths would not
    // show a kind lost on the way.
    if (fresh.GetPathKind() != KdPath(input).GetPathKind())
        return Fail(failure, "normalising changes the path kind", input, full);

    KdPath again;
    again.AssignNormalized(full);
    if (!Same(again.GetFullPath(), full)) return Fail(failure, "normalising twice differs", input, again.GetFullPath());

    KdPath canonical(input);
    bool rewritten = canonical.Canonicalize();
    // A copy of the text, since the second Canonicalize works on the same object.
    KdString once = canonical.GetFullPath();
    // A rewritten path is rebuilt from its components.
    if (rewritten && !Same(Joined(canonical), once))
        return Fail(failure, "components differ after Canonicalize", input, once);
    canonical.Canonicalize();
    if (!Same(canonical.GetFullPath(), once))
        return Fail(failure, "Canonicalize is not idempotent", input, canonical.GetFullPath());
    // A fresh path of that text (assigning may complete a bare "X:").
    KdPath recanonical(once);
    // Read after construction and used as the baseline in place of once, so that a change made by
    // assigning is not blamed on Canonicalize.
    KdString assigned = recanonical.GetFullPath();
    recanonical.Canonicalize();
    if (!Same(recanonical.GetFullPath(), assigned))
        return Fail(failure, "Canonicalize of the canonical text changes it", input, recanonical.GetFullPath());

    // The results are not checked; a crash or a sanitizer report is the only sign of trouble here.
    Exercise(input);
    return true;
}

}  // namespace kdtest
