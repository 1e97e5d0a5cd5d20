// codebook_oracle_test.cpp - the codebook reads against the library's own,
// on random codebooks and random packets.
//
// Each codebook is written as a setup header would carry it and set up by
// the library itself (vorbis_staticbook_unpack, vorbis_book_init_decode),
// so both sides read the same codebook; the project's table is made from
// it. Packets are random bytes: in a complete codebook every bit pattern is
// a codeword, so random bits are valid codewords until the packet runs out,
// and the end of the packet (a codeword cut off, a reader already past the
// end) is where the two could part. After every call the results, the sums
// and the bit reader's state must agree. The books: small and large
// (tables of ten and eleven bits, and books of tens of thousands of
// codewords, whose long codewords outgrow the further levels' budget and
// are searched), single-codeword and sparse, codewords up to 32 bits. The
// library takes no other lengths than those of a complete code (or the
// single codeword), so damage reaches the reads through the packets.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include "codebook_decode.h"
#include "oracle_support.h"

// The library's codebook set-up and reads, as Debian's libvorbis exports
// them. A decode codebook has the layout of kd_codebook; the static
// codebook is only passed along.
extern "C" {
void* vorbis_staticbook_unpack(oggpack_buffer* bits);
void vorbis_staticbook_destroy(void* book);
int vorbis_book_init_decode(kd_codebook* book, const void* source);
void vorbis_book_clear(kd_codebook* book);
long vorbis_book_decode(kd_codebook* book, oggpack_buffer* bits);
long vorbis_book_decodev_add(kd_codebook* book, float* a, oggpack_buffer* bits, int n);
long vorbis_book_decodevs_add(kd_codebook* book, float* a, oggpack_buffer* bits, int n);
long vorbis_book_decodev_set(kd_codebook* book, float* a, oggpack_buffer* bits, int n);
long vorbis_book_decodevv_add(kd_codebook* book, float** a, long offset, int ch, oggpack_buffer* bits, int n);
}

namespace kdoracle {
namespace {

// ---- codebooks ---------------------------------------------------------------

struct BookShape {
    int dim;
    std::vector<int> lengths;  // per entry; 0 = unused
    int maptype;               // 1 (lattice) or 2 (one value per element)
    uint32_t minimum, delta;   // the setup header's packed floats
    int valueBits;
    bool sequence;
};

// Codeword lengths of a complete prefix code with `used` codewords (or a
// single codeword of one bit), shuffled over `entries` entries. maxLength
// is raised to what `used` codewords need.
std::vector<int> CodeLengths(Inputs& inputs, int entries, int used, int maxLength, bool balanced) {
    while ((1L << maxLength) < used) ++maxLength;
    std::vector<int> leaves;
    if (used == 1) {
        leaves.push_back(1);  // the one single-codeword form the library accepts
    } else {
        leaves.push_back(0);
        while (int(leaves.size()) < used) {
            // Split a leaf: the shallowest (a balanced code) or any that
            // may grow (a skewed one, as for peaked distributions).
            size_t pick = 0;
            if (balanced) {
                pick = size_t(std::min_element(leaves.begin(), leaves.end()) - leaves.begin());
            } else {
                do pick = inputs.Next() % leaves.size();
                while (leaves[pick] >= maxLength);
            }
            const int depth = leaves[pick] + 1;
            leaves[pick] = depth;
            leaves.push_back(depth);
        }
    }
    std::vector<int> lengths(static_cast<size_t>(entries), 0);
    std::vector<int> slots(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) slots[static_cast<size_t>(i)] = i;
    for (int i = entries - 1; i > 0; --i)
        std::swap(slots[static_cast<size_t>(i)], slots[inputs.Next() % uint32_t(i + 1)]);
    for (size_t i = 0; i < leaves.size(); ++i) lengths[static_cast<size_t>(slots[i])] = leaves[i];
    return lengths;
}

// The largest q with q^dim <= entries: a lattice book's values per element.
long LatticeValues(int entries, int dim) {
    long q = 1;
    for (;;) {
        long power = 1;
        for (int i = 0; i < dim && power <= entries; ++i) power *= q + 1;
        if (power > entries) return q;
        ++q;
    }
}

// A packed float of the setup header: 21-bit mantissa, exponent biased by
// 788, sign. Exponents near 768 give values near 1; the largest give
// values a float cannot hold, which set-up turns into infinities.
uint32_t PackedFloat(Inputs& inputs, bool extreme) {
    const uint32_t mantissa = inputs.Next() & 0x1fffff;
    const uint32_t exponent = extreme ? 700 + inputs.Next() % 324 : 760 + inputs.Next() % 12;
    const uint32_t sign = inputs.Next() % 3 == 0 ? 0x80000000u : 0;
    return sign | exponent << 21 | mantissa;
}

// What a book's codewords are like.
enum class BookKind { Ordinary, Large };

BookShape RandomShape(Inputs& inputs, BookKind bookKind) {
    BookShape shape;
    shape.dim = 1 + int(inputs.Next() % 8);
    int entries, used;
    if (bookKind == BookKind::Large) {
        // Past 32767 codewords, a tree of random depths (up to 24 bits).
        shape.dim = 1 + int(inputs.Next() % 2);
        entries = 33000 + int(inputs.Next() % 40000);
        shape.lengths = CodeLengths(inputs, entries, entries, 24, false);
    } else {
        const int kind = int(inputs.Next() % 10);
        if (kind == 0) {  // a single codeword
            entries = 1 + int(inputs.Next() % 4);
            used = 1;
        } else if (kind <= 2) {  // small
            entries = 2 + int(inputs.Next() % 30);
            used = entries;
        } else {
            entries = 2 + int(inputs.Next() % 1200);
            used = kind <= 5 ? entries : std::max(2, int(inputs.Next() % uint32_t(entries)) + 1);
        }
        if (used == 1 && entries > 1) entries = 1 + int(inputs.Next() % 4);
        shape.lengths = CodeLengths(inputs, entries, used, 5 + int(inputs.Next() % 28), inputs.Next() % 3 == 0);
    }
    shape.maptype = inputs.Next() % 2 ? 1 : 2;
    shape.minimum = PackedFloat(inputs, inputs.Next() % 8 == 0);
    shape.delta = PackedFloat(inputs, inputs.Next() % 8 == 0);
    shape.valueBits = bookKind == BookKind::Large ? 1 + int(inputs.Next() % 4) : 1 + int(inputs.Next() % 16);
    shape.sequence = inputs.Next() % 4 == 0;
    return shape;
}

// The codebook as a setup header carries it.
std::vector<unsigned char> SetupBytes(Inputs& inputs, const BookShape& shape) {
    oggpack_buffer out;
    oggpack_writeinit(&out);
    const int entries = int(shape.lengths.size());
    const bool sparse = std::count(shape.lengths.begin(), shape.lengths.end(), 0) > 0;
    oggpack_write(&out, 0x564342, 24);
    oggpack_write(&out, unsigned(shape.dim), 16);
    oggpack_write(&out, unsigned(entries), 24);
    oggpack_write(&out, 0, 1);  // not length-ordered
    oggpack_write(&out, sparse ? 1 : 0, 1);
    for (int length : shape.lengths) {
        if (sparse) oggpack_write(&out, length > 0 ? 1 : 0, 1);
        if (length > 0) oggpack_write(&out, unsigned(length - 1), 5);
    }
    oggpack_write(&out, unsigned(shape.maptype), 4);
    oggpack_write(&out, shape.minimum, 32);
    oggpack_write(&out, shape.delta, 32);
    oggpack_write(&out, unsigned(shape.valueBits - 1), 4);
    oggpack_write(&out, shape.sequence ? 1 : 0, 1);
    const long values = shape.maptype == 1 ? LatticeValues(entries, shape.dim) : long(entries) * shape.dim;
    for (long i = 0; i < values; ++i)
        oggpack_write(&out, inputs.Next() & ((1u << shape.valueBits) - 1), shape.valueBits);
    std::vector<unsigned char> bytes(oggpack_get_buffer(&out), oggpack_get_buffer(&out) + oggpack_bytes(&out));
    oggpack_writeclear(&out);
    // The library wants the values' last byte whole, as in a real header,
    // where more follows.
    bytes.resize(bytes.size() + 4);
    return bytes;
}

// A codebook set up by the library.
class Book {
public:
    Book(Inputs& inputs, const BookShape& shape) {
        std::memset(&book, 0, sizeof(book));
        std::vector<unsigned char> bytes = SetupBytes(inputs, shape);
        oggpack_buffer in;
        oggpack_readinit(&in, bytes.data(), int(bytes.size()));
        void* source = vorbis_staticbook_unpack(&in);
        if (source == nullptr) return;
        made = vorbis_book_init_decode(&book, source) == 0;
        vorbis_staticbook_destroy(source);
        if (made) table = kd_fast_book_table_make(&book);
        ready = made && table != nullptr;
    }
    ~Book() {
        kd_fast_book_table_free(table);
        if (made) vorbis_book_clear(&book);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    bool made = false, ready = false;
    kd_codebook book;
    kd_book_table* table = nullptr;
};

// ---- reading ---------------------------------------------------------------

std::string StateOf(const oggpack_buffer& b) {
    char text[96];
    std::snprintf(text, sizeof(text), "byte %ld bit %d%s", b.endbyte, b.endbit,
                  b.ptr == nullptr ? " (past the end)" : "");
    return text;
}

bool SameState(const oggpack_buffer& a, const oggpack_buffer& b) {
    const bool aLost = a.ptr == nullptr, bLost = b.ptr == nullptr;
    if (aLost != bLost || a.endbyte != b.endbyte || a.endbit != b.endbit || a.storage != b.storage) return false;
    return aLost || a.ptr - a.buffer == b.ptr - b.buffer;
}

// The reads, each given the same arguments on both sides.
enum class Read { Decode, VectorAdd, InterleavedAdd, ChannelsAdd, VectorSet };
const char* ReadName(Read read) {
    switch (read) {
        case Read::Decode:
            return "decode";
        case Read::VectorAdd:
            return "decodev_add";
        case Read::InterleavedAdd:
            return "decodevs_add";
        case Read::ChannelsAdd:
            return "decodevv_add";
        case Read::VectorSet:
            return "decodev_set";
    }
    return "?";
}

// Reads random packets with both sides from the same states, with every
// read in a random order, and checks results, vectors and states.
void ReadPacketsBothWays(Inputs& inputs, Book& library, int packets, const std::string& book, bool interleaved = true) {
    kd_codebook& kd = library.book;
    for (int packet = 0; packet < packets; ++packet) {
        std::vector<unsigned char> bytes(inputs.Next() % 4 == 0 ? inputs.Next() % 8 : inputs.Next() % 400);
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(inputs.Next());
        oggpack_buffer theirs, ours;
        oggpack_readinit(&theirs, bytes.data(), int(bytes.size()));
        oggpack_readinit(&ours, bytes.data(), int(bytes.size()));
        // Start anywhere, also past the end.
        const int skip = int(inputs.Next() % (bytes.size() * 8 + 16));
        for (int left = skip; left > 0; left -= 32) {
            oggpack_adv(&theirs, std::min(left, 32));
            oggpack_adv(&ours, std::min(left, 32));
        }
        int failures = 0;
        for (int step = 0; step < 400 && failures < 3; ++step) {
            Read read = static_cast<Read>(inputs.Next() % 5);
            if (read == Read::InterleavedAdd && !interleaved) read = Read::VectorAdd;
            const std::string where = book + ", packet " + std::to_string(packet) + " step " + std::to_string(step) +
                                      ", " + ReadName(read) + " from " + StateOf(theirs);
            long want = 0, got = 0;
            if (read == Read::Decode) {
                want = vorbis_book_decode(&kd, &theirs);
                got = kd_fast_book_decode(&kd, library.table, &ours);
            } else if (read == Read::ChannelsAdd) {
                const int ch = 1 + int(inputs.Next() % 8);
                const long offset = long(inputs.Next() % 100);
                const int n = 1 + int(inputs.Next() % 160);
                const size_t frames = size_t((offset + n) / ch + 1);
                std::vector<std::vector<float>> a(static_cast<size_t>(ch), std::vector<float>(frames)), b;
                for (auto& channel : a) inputs.Fill(Kind::Uniform, channel.data(), long(frames));
                b = a;
                std::vector<float*> pa, pb;
                for (size_t c = 0; c < static_cast<size_t>(ch); ++c) {
                    pa.push_back(a[c].data());
                    pb.push_back(b[c].data());
                }
                want = vorbis_book_decodevv_add(&kd, pa.data(), offset, ch, &theirs, n);
                got = kd_fast_book_decodevv_add(&kd, library.table, pb.data(), offset, ch, &ours, n);
                for (size_t c = 0; c < static_cast<size_t>(ch); ++c) {
                    const long at = FirstDifference(a[c].data(), b[c].data(), long(frames));
                    ASSERT_EQ(at, -1) << where << ", " << ch << " channels from " << offset << ": channel " << c
                                      << " frame " << at;
                }
            } else {
                // One vector; now and then one of thousands of values (the
                // interleaved read keeps the places of 512 codewords).
                const int n = inputs.Next() % 16 == 0 ? 1 + int(inputs.Next() % 5000) : 1 + int(inputs.Next() % 64);
                std::vector<float> a(static_cast<size_t>(n)), b;
                inputs.Fill(Kind::Uniform, a.data(), n);
                b = a;
                if (read == Read::VectorAdd) {
                    want = vorbis_book_decodev_add(&kd, a.data(), &theirs, n);
                    got = kd_fast_book_decodev_add(&kd, library.table, b.data(), &ours, n);
                } else if (read == Read::InterleavedAdd) {
                    want = vorbis_book_decodevs_add(&kd, a.data(), &theirs, n);
                    got = kd_fast_book_decodevs_add(&kd, library.table, b.data(), &ours, n);
                } else {
                    want = vorbis_book_decodev_set(&kd, a.data(), &theirs, n);
                    got = kd_fast_book_decodev_set(&kd, library.table, b.data(), &ours, n);
                }
                const long at = FirstDifference(a.data(), b.data(), n);
                ASSERT_EQ(at, -1) << where << " of " << n << ": value " << at << " is "
                                  << Describe(b[static_cast<size_t>(at)]) << ", the library's "
                                  << Describe(a[static_cast<size_t>(at)]);
            }
            ASSERT_EQ(got, want) << where;
            ASSERT_TRUE(SameState(ours, theirs))
                << where << ": at " << StateOf(ours) << ", the library at " << StateOf(theirs);
            failures = want == -1 ? failures + 1 : 0;
        }
    }
}

TEST(CodebookRead, MatchesTheLibraryOnRandomBooksAndPackets) {
    Inputs inputs(31337);
    for (int round = 0; round < 600; ++round) {
        Book library(inputs, RandomShape(inputs, BookKind::Ordinary));
        ASSERT_TRUE(library.made) << "round " << round << ": the library refused the codebook";
        ASSERT_TRUE(library.ready) << "round " << round << ": no table for the codebook";
        ReadPacketsBothWays(inputs, library, 12, "round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

// A book of no dimension: a damaged setup header can carry one with listed
// values, and the library sets it up. Its interleaved read (residue 0)
// divides by the dimension and stops the process; the project's answers
// that the packet has ended, reading nothing, so that the residue ends as
// at a packet's end. Its other reads read codewords to the packet's end,
// as the library's do.
TEST(CodebookRead, ABookOfNoDimensionEndsTheInterleavedRead) {
    Inputs inputs(271828);
    BookShape shape;
    shape.dim = 0;
    shape.lengths = CodeLengths(inputs, 16, 16, 8, true);
    shape.maptype = 2;
    shape.minimum = PackedFloat(inputs, false);
    shape.delta = PackedFloat(inputs, false);
    shape.valueBits = 4;
    shape.sequence = false;
    Book library(inputs, shape);
    ASSERT_TRUE(library.ready);
    ASSERT_EQ(library.book.dim, 0);
    std::vector<unsigned char> bytes(64);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(inputs.Next());
    oggpack_buffer ours, before;
    oggpack_readinit(&ours, bytes.data(), int(bytes.size()));
    oggpack_adv(&ours, 13);
    before = ours;
    std::vector<float> a(32, 0.5f);
    EXPECT_EQ(kd_fast_book_decodevs_add(&library.book, library.table, a.data(), &ours, 32), -1);
    EXPECT_TRUE(SameState(ours, before)) << "at " << StateOf(ours) << ", from " << StateOf(before);
    EXPECT_EQ(std::count(a.begin(), a.end(), 0.5f), 32);
    ReadPacketsBothWays(inputs, library, 12, "a book of no dimension", false);
}

TEST(CodebookRead, MatchesTheLibraryOnLargeBooks) {
    Inputs inputs(65537);
    for (int round = 0; round < 4; ++round) {
        Book library(inputs, RandomShape(inputs, BookKind::Large));
        ASSERT_TRUE(library.ready) << "round " << round;
        ASSERT_GT(library.book.used_entries, 32767);
        ReadPacketsBothWays(inputs, library, 40, "large book " + std::to_string(round));
        if (HasFailure()) return;
    }
}

}  // namespace

// ---- --bench ---------------------------------------------------------------

void BenchCodebooks() {
    Inputs inputs(8);
    struct Case {
        const char* what;
        int dim, entries;
    } const cases[] = {{"dim 2, 289 entries", 2, 289}, {"dim 4, 81 entries", 4, 81}, {"dim 8, 256 entries", 8, 256}};
    std::vector<unsigned char> bytes(1 << 16);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(inputs.Next());
    for (const Case& c : cases) {
        BookShape shape;
        shape.dim = c.dim;
        shape.lengths = CodeLengths(inputs, c.entries, c.entries, 16, false);
        shape.maptype = 1;
        shape.minimum = PackedFloat(inputs, false);
        shape.delta = PackedFloat(inputs, false);
        shape.valueBits = 8;
        shape.sequence = false;
        Book library(inputs, shape);
        if (!library.ready) continue;
        std::vector<float> left(1 << 18), right(1 << 18);
        float* channels[2] = {left.data(), right.data()};
        // A partition of 32 interleaved values at a time, as the coupled
        // residue reads them, over one long packet.
        auto run = [&](auto read) {
            return [&, read] {
                oggpack_buffer b;
                oggpack_readinit(&b, bytes.data(), int(bytes.size()));
                for (long offset = 0; read(&b, offset) == 0; offset = (offset + 32) % (1 << 18)) {
                }
            };
        };
        char what[64];
        std::snprintf(what, sizeof(what), "vv_add, %s", c.what);
        TimeSideBySide(what,
                       {{"library", run([&](oggpack_buffer* b, long offset) {
                             return vorbis_book_decodevv_add(&library.book, channels, offset, 2, b, 32);
                         })},
                        {"project", run([&](oggpack_buffer* b, long offset) {
                             return kd_fast_book_decodevv_add(&library.book, library.table, channels, offset, 2, b, 32);
                         })}},
                       20);
        std::snprintf(what, sizeof(what), "decode, %s", c.what);
        TimeSideBySide(what,
                       {{"library", run([&](oggpack_buffer* b, long) {
                             return vorbis_book_decode(&library.book, b) < 0 ? -1L : 0L;
                         })},
                        {"project", run([&](oggpack_buffer* b, long) {
                             return kd_fast_book_decode(&library.book, library.table, b) < 0 ? -1L : 0L;
                         })}},
                       20);
    }
}

}  // namespace kdoracle
