// common.cpp - helpers shared by the host tool's commands.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "diagnosis.h"
#include "platform/unicode.h"
#include "system.h"

namespace kdogg {
namespace {

// The length of the well-formed UTF-8 sequence at `p` (1 to 4 bytes), with
// its code point in `cp`; 0 when the bytes there are not one.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t n, uint32_t& cp) {
    // Reads a byte before looking at `n`, so callers must pass at least one; both loops below call
    // only while bytes remain.
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t length;
    uint32_t least;
    // The lead byte fixes the length and the smallest code point that length may carry. 0x80 to
    // 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and 0xF5
    // upwards would pass U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, least = 0x80, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, least = 0x800, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, least = 0x10000, cp = b & 0x07;
    else
        return 0;
    // Must come before the loop, which would otherwise read past the end of a text cut off in the
    // middle of a character.
    if (n < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Refuses what the lead byte alone lets through: E0 80 80 is an overlong zero, ED A0 80 is the
    // surrogate U+D800, and F4 90 80 80 is 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// Returning the code lets a command report and leave in one statement, `return Fail(...)`.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kdogg: %s\n", message.c_str());
    return kExitFailure;
}

int UsageError(const CommandLine& line, const std::string& message) {
    std::fprintf(stderr, "kdogg %s: %s\n", line.name, message.c_str());
    PrintUsage(stderr, line);
    return kExitUsage;
}

// The checks go from the name, to what the path is, to the module, so that each later step can
// rely on the earlier ones. Each way out with an empty reference leaves a reason, set here or by
// the function that failed.
hostkit::Ref<IKDBasicAudioReaderW> OpenReader(hostkit::Module& module, const std::string& path, std::string& reason) {
    hostkit::Ref<IKDBasicAudioReaderW> none;
    // What cannot be handed to the module at all. A pipe is kept from it
    // too: opening one can wait for a writer, and the reader refuses it.
    if (!IsUtf8(path)) {
        reason =
            "the name is not valid UTF-8, and the module takes file names as Unicode text, so it cannot "
            "reach this file (rename it)";
        return none;
    }
    // For a missing or unreadable path the reason is the one Inspect wrote; the other kinds get
    // theirs here.
    switch (sys::Inspect(path, reason)) {
        case sys::PathKind::kMissing:
        case sys::PathKind::kNoAccess:
            return none;
        case sys::PathKind::kDirectory:
            reason = "it is a directory";
            return none;
        case sys::PathKind::kPipe:
            reason =
                "it is a pipe or socket, and the reader needs a file it can position in (save the stream to "
                "a file first)";
            return none;
        case sys::PathKind::kDevice:
            reason = "it is a device, not a file";
            return none;
        case sys::PathKind::kFile:
            break;
    }
    HRESULT hr;
    hostkit::Ref<IKDBasicAudioReaderW> reader = module.CreateReader(&hr);
    if (!reader) {
        char code[16];
        // The cast prints the signed HRESULT as eight hex digits; with "0x" and the terminator
        // that takes 11 of the 16 characters.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        reason = std::string("the module made no reader (") + code + ")";
        return none;
    }
    kdplatform::WideString wide = hostkit::WidePath(path);
    // Success is S_OK exactly: another success code, such as S_FALSE, goes on to the diagnosis as
    // a refusal.
    if (reader->OpenW(wide.c_str(), 0, 0, 0) == S_OK) return reader;
    // The module only says that it failed; the file's first bytes tell why.
    std::string start;
    // If the bytes cannot be read, the reason from ReadStart stands and no diagnosis is tried.
    if (!sys::ReadStart(path, kDiagnosisBytes, start, reason)) return none;
    reason = WhyNotOggVorbis(start);
    return none;
}

// `reason` doubles as the status of a file: it starts empty, OpenReader or `show` fills it on
// failure, and an empty one after both means success.
int ForEachFile(Context& context, bool json,
                const std::function<std::string(const std::string& path, IKDBasicAudioReaderW* reader)>& show) {
    bool failed = false, shown = false;
    for (const std::string& path : context.args.Operands()) {
        std::string reason;
        hostkit::Ref<IKDBasicAudioReaderW> reader = OpenReader(context.module, path, reason);
        if (!reader) {
            Fail("cannot open '" + Printable(path) + "': " + reason);
        } else {
            // The blank line comes before a file rather than after it, and only once an earlier
            // file was shown without error, so the output neither starts nor ends with one. JSON
            // output stays one object per line.
            if (shown && !json) std::printf("\n");
            reason = show(path, reader.Get());
            shown = shown || reason.empty();
            if (!reason.empty()) Fail("'" + Printable(path) + "': " + reason);
        }
        if (reason.empty()) continue;
        failed = true;
        // Comes in addition to the message from Fail, so a program that reads only standard output
        // still learns of the failed file.
        if (json) std::printf("{\"file\": %s, \"error\": %s}\n", JsonString(path).c_str(), JsonString(reason).c_str());
    }
    std::fflush(stdout);
    return failed ? kExitFailure : kExitOk;
}

std::string FormatDuration(int64_t frames, uint32_t rate) {
    // The zero test also guards the divisions below.
    if (rate == 0 || frames < 0) return "?";
    // Whole seconds first: a length a damaged file claims can be near 2^63
    // frames, whose thousandfold does not fit.
    const int64_t seconds = frames / rate;
    int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    // The remainder is smaller than a 32-bit rate, so a thousand times it fits easily.
    // Milliseconds are cut, not rounded: 3000000 frames at 44100 Hz are 68 seconds and 1200
    // frames, which gives 27 ms and the text "1:08.027".
    int64_t rest = (frames % rate) * 1000 / rate;
    char text[64];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s), static_cast<long long>(rest));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(m), static_cast<long long>(s),
                      static_cast<long long>(rest));
    return text;
}

// Going through UTF-16 and back leaves valid UTF-8 in `clean`, so the loop can work byte by byte:
// whatever needs an escape is a single ASCII byte. The result includes its surrounding quotes.
std::string JsonString(const std::string& utf8) {
    kdplatform::WideString wide = kdplatform::DecodeUtf8(utf8.data(), utf8.size());
    std::string clean = kdplatform::EncodeUtf8Lenient(wide.data(), wide.size());
    std::string out = "\"";
    // Unsigned, because a negative char from a multi-byte character would pass the test for values
    // below 0x20 and be escaped.
    for (unsigned char c : clean) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Printable(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    for (std::size_t i = 0; i < n;) {
        // Set to zero because a failed call may leave it untouched; `length` decides first whether
        // the bytes are a character at all.
        uint32_t cp = 0;
        std::size_t length = Utf8Sequence(p + i, n - i, cp);
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (length != 0 && !control) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // A control character's bytes, or one byte that starts no sequence.
        for (std::size_t end = i + (length ? length : 1); i < end; ++i) {
            // Each byte is written by itself: ESC becomes \x1b, and U+009B, stored as C2 9B,
            // becomes \xc2\x9b. After a bad byte the scan resumes at the next one, so valid text
            // behind it survives.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", p[i]);
            out += escape;
        }
    }
    return out;
}

bool IsUtf8(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t cp;
    // Moves on by whole sequences, so a continuation byte met at the start of a step is an error.
    // An empty text passes.
    for (std::size_t i = 0, length; i < text.size(); i += length)
        if ((length = Utf8Sequence(p + i, text.size() - i, cp)) == 0) return false;
    return true;
}

}  // namespace kdogg
