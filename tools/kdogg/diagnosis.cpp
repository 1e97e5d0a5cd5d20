// diagnosis.cpp - see diagnosis.h.
#include "diagnosis.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kdogg {
namespace {

// The first bytes of each codec's first packet, which a stream's first page
// holds alone, and what the user is told the stream is.
struct Codec {
    // Compared over `length` bytes, not as a C string, since some entries contain zero bytes that
    // belong to the signature.
    const char* magic;
    std::size_t length;
    const char* what;
};
// Two literals are split after their hex escape because the letters that follow, such as the F of
// FLAC, are hex digits too and would be read as part of it. Each length must be counted by hand
// when an entry is added.
const Codec kCodecs[] = {
    {"\x01vorbis", 7, "Vorbis audio"},
    {"OpusHead", 8, "Opus audio"},
    {"\x7F"
     "FLAC",
     5, "FLAC audio"},
    {"fLaC", 4, "FLAC audio"},
    {"Speex   ", 8, "Speex audio"},
    {"\x80theora", 7, "Theora video"},
    {"CELT    ", 8, "CELT audio"},
    {"PCM     ", 8, "PCM audio"},
    {"\x80"
     "daala",
     6, "Daala video"},
    {"BBCD\0", 5, "Dirac video"},
    {"\x80kate\0\0\0", 8, "Kate text"},
    {"fishead\0", 8, nullptr},
};
// A std::string, so that the test against a table entry compares text and not addresses. It has to
// stay equal to the Vorbis entry above.
const std::string kVorbis = "Vorbis audio";

constexpr std::size_t kPageHeaderBytes = 27;
constexpr unsigned char kFirstPageFlag = 0x02;

// `known` separates the two meanings of a null result: a skeleton stream, which is passed over,
// and a signature that is not in the table.
const char* CodecOf(const unsigned char* packet, std::size_t size, bool& known) {
    for (const Codec& codec : kCodecs)
        if (size >= codec.length && std::memcmp(codec.magic, packet, codec.length) == 0) {
            known = true;
            return codec.what;  // null for a skeleton stream, which only describes the others
        }
    known = false;
    return nullptr;
}

}  // namespace

std::string WhyNotOggVorbis(const std::string& start) {
    if (start.empty()) return "the file is empty";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(start.data());
    const std::size_t size = start.size();
    if (start.compare(0, 4, "OggS") != 0) return "not an Ogg file";

    // Every first page (the "beginning of stream" flag), up to the first
    // page that is not one.
    std::vector<std::string> streams;
    bool vorbis = false, unknown = false;
    std::size_t at = 0;
    // The size test has to stand first: `at` can lie past the end after a page that was cut off,
    // and compare throws for such a position.
    while (at + kPageHeaderBytes <= size && start.compare(at, 4, "OggS") == 0 && (data[at + 5] & kFirstPageFlag) != 0) {
        const std::size_t segments = data[at + 26];
        // The segment table itself is cut off, so the length of the page cannot be told.
        if (at + kPageHeaderBytes + segments > size) break;
        std::size_t body = 0;
        // The body is as long as its segment sizes together. With one segment of 30 bytes in a
        // page at 0, the body starts at 28 and the next page at 58.
        for (std::size_t i = 0; i < segments; ++i) body += data[at + kPageHeaderBytes + i];
        const std::size_t bodyAt = at + kPageHeaderBytes + segments;
        // A body cut off by the end of the data is still tried, as the signature needs only its
        // first few bytes.
        const std::size_t available = bodyAt + body <= size ? body : size - bodyAt;
        bool known;
        const char* what = CodecOf(data + bodyAt, available, known);
        if (!known)
            unknown = true;
        else if (what != nullptr && what == kVorbis)
            vorbis = true;
        else if (what != nullptr) {
            bool listed = false;
            for (const std::string& s : streams) listed = listed || s == what;
            if (!listed) streams.push_back(what);
        }
        at = bodyAt + body;
    }
    // Comes before the list, because a file that does announce Vorbis was not refused for its
    // other streams.
    if (vorbis) return "its Vorbis stream is damaged or incomplete";
    if (streams.empty() && !unknown) return "a damaged Ogg file: no stream starts on its first page";
    // Added once and last, however many unknown streams there were.
    if (unknown) streams.push_back("a stream of a codec kdogg does not know");
    std::string list;
    // Three entries read "Opus audio, Theora video and FLAC audio"; two are joined by "and" alone.
    for (std::size_t i = 0; i < streams.size(); ++i)
        list += (i == 0 ? "" : i + 1 == streams.size() ? " and " : ", ") + streams[i];
    return "it is an Ogg file holding " + list + ", not Vorbis";
}

}  // namespace kdogg
