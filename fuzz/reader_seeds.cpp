// reader_seeds.cpp - the seed corpus of reader_fuzz: small generated Ogg
// Vorbis files of every shape the reader meets, damaged variants of them
// that reach the decoder (pages re-sealed after the damage), files of
// several hundred KiB (long enough for the seek's bisection), and recipes
// (support/damage_recipe.h) of every damage row.
//
//   reader_seeds OUT_FOLDER
//
// The same build always writes the same files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "damage.h"
#include "ogg_pages.h"
#include "oggsynth.h"
#include "support/damage_recipe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One corpus file to be: name is the file name without its extension, which main adds, and bytes
// are the complete contents.
struct Seed {
    std::string name;
    Bytes bytes;
};

std::vector<Seed> WholeFiles() {
    using oggsynth::LinkOf;
    using oggsynth::Signal;
    std::vector<std::pair<std::string, std::vector<oggsynth::Link>>> files;
    files.push_back({"mono-8k", {LinkOf(1, 8000, 10.0, Signal::Sine)}});
    oggsynth::Link tagged = LinkOf(2, 44100, 1.5, Signal::Sweep);
    tagged.comments = {"ARTIST=Seed Artist",
                       "ALBUM=Seed Album",
                       "TITLE=Seed Title",
                       "GENRE=Rock",
                       "DATE=2001",
                       "artist=Later Artist",
                       "NOEQUALSIGN",
                       "=empty name",
                       "TITLE=" + std::string(300, 't'),
                       "COMMENT=caf\xc3\xa9",
                       "METADATA_BLOCK_PICTURE=AAAA"};
    files.push_back({"stereo-44k-tagged", {tagged}});
    files.push_back({"three-channels", {LinkOf(3, 32000, 0.2, Signal::Sine)}});
    files.push_back({"surround-48k", {LinkOf(6, 48000, 0.3, Signal::Noise, 0.1f)}});
    files.push_back({"mono-96k", {LinkOf(1, 96000, 0.2, Signal::Sweep)}});
    files.push_back({"stereo-low-quality", {LinkOf(2, 44100, 0.3, Signal::Noise, -0.1f)}});
    files.push_back({"stereo-high-quality", {LinkOf(2, 44100, 0.2, Signal::Noise, 1.0f)}});
    files.push_back({"silence", {LinkOf(2, 44100, 0.3, Signal::Silence)}});
    files.push_back({"tiny", {LinkOf(2, 44100, 0.005, Signal::Sine)}});
    files.push_back({"chain-same-layout", {LinkOf(2, 44100, 0.2, Signal::Sine), LinkOf(2, 44100, 0.2, Signal::Sweep)}});
    files.push_back({"chain-mixed-layouts",
                     {LinkOf(1, 22050, 0.2, Signal::Sine), LinkOf(2, 44100, 0.2, Signal::Sweep),
                      LinkOf(6, 48000, 0.2, Signal::Noise, 0.0f)}});
    files.push_back(
        {"chain-short-first-link", {LinkOf(2, 44100, 0.01, Signal::Sine), LinkOf(2, 44100, 0.3, Signal::Sweep)}});
    // Short links whose audio fits in one page, as short sound effects
    // are written, ahead of links with other rates and layouts.
    oggsynth::Link effect = LinkOf(1, 22050, 0.3, Signal::Sine, 1.0f);
    effect.onePage = true;
    files.push_back({"chain-one-page-first-link", {effect, LinkOf(6, 44100, 0.3, Signal::Noise, -0.1f)}});
    // Long enough that a seek bisects more than 64 KiB of pages.
    files.push_back({"stereo-long", {LinkOf(2, 44100, 6.0, Signal::Noise, 1.0f)}});
    files.push_back(
        {"chain-long", {LinkOf(1, 48000, 4.0, Signal::Noise, 1.0f), LinkOf(1, 48000, 4.0, Signal::Noise, 0.5f)}});
    // The shape libVorbis 1.0 wrote: audio on the page that ends the headers.
    oggsynth::Link early = LinkOf(2, 44100, 1.0, Signal::Sweep);
    early.audioOnHeaderPage = 4;
    files.push_back({"audio-on-header-page", {early}});
    std::vector<Seed> seeds;
    for (auto& [name, links] : files) {
        Bytes bytes;
        std::string error;
        if (!oggsynth::Encode(links, bytes, &error)) {
            std::fprintf(stderr, "reader_seeds: %s: %s\n", name.c_str(), error.c_str());
            std::exit(1);
        }
        seeds.push_back({name, std::move(bytes)});
    }
    return seeds;
}

// A small deterministic generator for the positions of damage.
struct Lcg {
    uint32_t state;
    // The arithmetic wraps modulo 2^32, which unsigned overflow guarantees, so the sequence is the
    // same on every platform. From state 1 the first result is 1664525 + 1013904223 = 1015568748.
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    // Gives a value in 0..n-1. For n == 0 it returns 0 without dividing and without advancing the
    // state.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }
};

// Stores the value lowest byte first whatever the host's byte order, as Ogg page headers need. The
// caller provides eight writable bytes at the pointer. For 1 << 40 only at[5] becomes 1.
void PutLe64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Works on its own copy, so the caller's bytes keep their old checksums. Call it after the last
// change to a page, because the checksum covers header and body alike.
Bytes Sealed(Bytes bytes) {
    oggsynth::SealPages(bytes.data(), bytes.size());
    return bytes;
}

// Damaged variants of one file. Page 0 holds the identification header;
// the comment and setup headers follow; audio pages come after them.
std::vector<Seed> Damaged(const Seed& seed, uint32_t randomSeed) {
    const Bytes& whole = seed.bytes;
    const std::vector<oggsynth::PageSpan> pages = oggsynth::FindPages(whole.data(), whole.size());
    std::vector<Seed> out;
    auto add = [&out, &seed](const std::string& what, Bytes bytes) {
        out.push_back({seed.name + "-" + what, std::move(bytes)});
    };
    Lcg random{randomSeed};
    if (pages.size() < 4) return out;
    const std::size_t firstAudio = 2;

    // Cut short at several points: inside the headers, right after them,
    // in the middle, inside the last page.
    for (std::size_t cut : {std::size_t{20}, pages[0].end() + 40, pages[firstAudio].offset, whole.size() / 2,
                            whole.size() - 100, whole.size() - 1})
        if (cut < whole.size()) add("cut-" + std::to_string(cut), Bytes(whole.begin(), whole.begin() + cut));

    // Bytes flipped in the audio, in the setup header, in the identification
    // header; re-sealed so that the decoder sees them.
    for (int round = 0; round < 3; ++round) {
        Bytes bytes = whole;
        for (int i = 0; i < 8; ++i) {
            const oggsynth::PageSpan& page = pages[firstAudio + random.Below(pages.size() - firstAudio)];
            bytes[page.offset + page.header + random.Below(page.body)] ^= static_cast<uint8_t>(1u << (i % 8));
        }
        add("audio-flips-" + std::to_string(round), Sealed(bytes));
    }
    for (int round = 0; round < 3; ++round) {
        Bytes bytes = whole;
        const oggsynth::PageSpan& setup = pages[1];
        for (int i = 0; i < 4; ++i) bytes[setup.offset + setup.header + random.Below(setup.body)] ^= 0x10;
        add("setup-flips-" + std::to_string(round), Sealed(bytes));
    }
    {
        // Identification header body: packet type, "vorbis", version (4),
        // channels (1), rate (4), three bit rates (12), block sizes (1).
        const std::size_t body = pages[0].offset + pages[0].header;
        struct Patch {
            const char* what;
            std::size_t offset;
            uint8_t value;
        };
        for (const Patch& patch : {Patch{"channels-0", 11, 0}, Patch{"channels-255", 11, 255}, Patch{"rate-0", 12, 0},
                                   Patch{"blocksizes", 28, 0xFF}}) {
            Bytes bytes = whole;
            if (patch.offset == 12)
                std::fill(bytes.begin() + body + 12, bytes.begin() + body + 16, 0);
            else
                bytes[body + patch.offset] = patch.value;
            add(std::string("ident-") + patch.what, Sealed(bytes));
        }
    }

    // Granule positions that make no sense: the last one absurd, one in
    // the middle going backwards, the first audio page far ahead.
    const std::size_t middle = firstAudio + (pages.size() - firstAudio) / 2;
    for (auto [what, page, value] : {std::tuple{"last-granule-minus-1", pages.size() - 1, ~uint64_t{0}},
                                     std::tuple{"last-granule-huge", pages.size() - 1, uint64_t{1} << 62},
                                     std::tuple{"middle-granule-back", middle, uint64_t{1}},
                                     std::tuple{"first-granule-ahead", firstAudio, uint64_t{1} << 40}}) {
        Bytes bytes = whole;
        PutLe64(bytes.data() + pages[page].offset + oggsynth::kPageGranuleOffset, value);
        add(what, Sealed(bytes));
    }

    // Pages missing, repeated, swapped, or of another stream.
    auto withoutPage = [&whole, &pages](std::size_t index) {
        Bytes bytes(whole.begin(), whole.begin() + pages[index].offset);
        bytes.insert(bytes.end(), whole.begin() + pages[index].end(), whole.end());
        return bytes;
    };
    add("hole", withoutPage(middle));
    {
        Bytes bytes = whole;
        if (oggsynth::UnmarkAudioPages(bytes, 1)) add("first-audio-page-unmarked", bytes);
    }
    add("no-setup-page", withoutPage(1));
    {
        Bytes bytes(whole.begin(), whole.begin() + pages[middle].end());
        bytes.insert(bytes.end(), whole.begin() + pages[middle].offset, whole.end());
        add("page-repeated", bytes);
    }
    if (middle + 1 < pages.size()) {
        Bytes bytes(whole.begin(), whole.begin() + pages[middle].offset);
        bytes.insert(bytes.end(), whole.begin() + pages[middle + 1].offset, whole.begin() + pages[middle + 1].end());
        bytes.insert(bytes.end(), whole.begin() + pages[middle].offset, whole.begin() + pages[middle].end());
        bytes.insert(bytes.end(), whole.begin() + pages[middle + 1].end(), whole.end());
        add("pages-swapped", bytes);
    }
    {
        Bytes bytes = whole;
        bytes[pages[middle].offset + oggsynth::kPageSerialOffset] ^= 0x5A;
        add("foreign-serial", Sealed(bytes));
    }
    {
        Bytes bytes = whole;
        bytes[pages[firstAudio].offset + oggsynth::kPageHeaderTypeOffset] |= 0x04;  // end of stream too early
        bytes[pages[middle].offset + oggsynth::kPageHeaderTypeOffset] ^= 0x01;      // continuation flag wrong
        add("header-flags", Sealed(bytes));
    }

    // Junk around the stream, and damage that libogg's checksum catches.
    {
        Bytes bytes(100);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next() >> 24);
        Bytes prefixed = bytes;
        prefixed.insert(prefixed.end(), whole.begin(), whole.end());
        add("junk-before", prefixed);
        Bytes suffixed = whole;
        suffixed.insert(suffixed.end(), bytes.begin(), bytes.end());
        add("junk-after", suffixed);
    }
    {
        Bytes bytes = whole;
        bytes[pages[middle].offset + pages[middle].header] ^= 0xFF;
        add("checksum-broken", bytes);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_seeds OUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::vector<Seed> seeds = WholeFiles();
    const std::size_t wholeCount = seeds.size();
    uint32_t randomSeed = 1;
    for (std::size_t i = 0; i < wholeCount; ++i) {
        const std::string& name = seeds[i].name;
        if (name == "stereo-44k-tagged" || name == "mono-8k" || name == "chain-mixed-layouts" ||
            name == "surround-48k") {
            std::vector<Seed> damaged = Damaged(seeds[i], randomSeed++);
            for (Seed& seed : damaged) seeds.push_back(std::move(seed));
        }
    }
    // A recipe of every damage row, on two shapes: one stereo link; three
    // mono links, the second with audio on its header page.
    const uint8_t shapes[2][8] = {{1, 4, 0, 15, 4, 0, 1, 0}, {0, 2, 2, 8, 7, 2, 2, 3 | 2 << 2 | 1 << 5}};
    for (int row = 0; row < kdfuzz::RecipeRows(); ++row)
        for (int shape = 0; shape < 2; ++shape) {
            uint8_t parameters[8];
            for (uint8_t& b : parameters) b = static_cast<uint8_t>(Lcg{randomSeed++}.Next() >> 24);
            seeds.push_back({"recipe-" + std::to_string(row) + "-" + std::to_string(shape),
                             kdfuzz::RecipeInput(shapes[shape], static_cast<uint8_t>(row), parameters)});
        }
    seeds.push_back({"empty", {}});
    seeds.push_back({"capture-pattern-only", {'O', 'g', 'g', 'S'}});
    seeds.push_back(
        {"first-page-only",
         Bytes(seeds[0].bytes.begin(),
               seeds[0].bytes.begin() + oggsynth::FindPages(seeds[0].bytes.data(), seeds[0].bytes.size())[0].end())});
    for (const Seed& seed : seeds) {
        std::ofstream out(folder / (seed.name + ".ogg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "reader_seeds: cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "reader_seeds: %zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
