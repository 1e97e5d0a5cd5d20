// damage_truth_test.cpp - the reader against the truth of damaged files.
//
// Generated files (mono, stereo and 5.1, several rates and qualities,
// chains of two and three links) whose undamaged decode is known, crossed
// with the damage table of tools/oggsynth/damage.h, whose every row says
// where on the undamaged timeline audio may be missing. Through the module,
// as a host reads:
//   (a) every frame of the damaged file's decode that is not silence is
//       the undamaged decode's frame at the same position, outside a margin
//       of two long blocks after each damaged stretch; before a truncation
//       every frame is;
//   (b) every window (a seek, then reading on, then a reread a few frames
//       back) and every sequential read size gives the whole decode's
//       frames;
//   (c) where the audio after the damage survives in the file, it is
//       there: outside the stretches and their margins no frame that the
//       undamaged decode has is silence;
//   (d) no Read takes long, whatever the pages claim: each is timed, and
//       files of a few megabytes whose pages claim positions near 2^63 are
//       read near the end they claim;
//   (e) a file with audio on the page that ends its headers reads the same
//       from 0 and after any seek, with that audio where the page's granule
//       position puts it.
// A failure names the file class, the damage row and the frame.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "damage.h"
#include "reader_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;
using oggsynth::Damaged;
using oggsynth::Link;
using oggsynth::PageInfo;
using oggsynth::Signal;
using Clock = std::chrono::steady_clock;

// ---- timing -------------------------------------------------------------------

// The longest a Read may take before the test calls it absurd: speed
// goals live in the benchmarks, so only a read that costs many times a
// whole decode fails. The instrumented builds decode several times slower,
// hence the bound in decodes as well as in seconds.
double SlowReadSeconds(double wholeDecodeSeconds) { return std::max(10.0, 20 * wholeDecodeSeconds); }

// Ends the process with a message when a Read does not return at all, so
// that the run names the read instead of dying at CTest's time-out.
class Watchdog {
public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Arm(std::string what, double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = std::move(what);
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        armed_ = true;
        changed_.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                Clock::now() >= deadline_) {
                std::fprintf(stderr, "FAILED (d): %s has not returned; ending the test\n", what_.c_str());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool armed_ = false;
    std::string what_;
    Clock::time_point deadline_;
    std::thread thread_;
};

Watchdog& TheWatchdog() {
    static Watchdog watchdog;
    return watchdog;
}

// A reader of one damaged file that times every Read.
class TimedReader {
public:
    TimedReader(const std::string& path, std::string name, double slowSeconds)
        : reader_(kdtest::NewReader()), name_(std::move(name)), slow_(slowSeconds) {
        opened_ = kdtest::OpenPath(reader_.Get(), path) == S_OK;
    }
    bool opened() const { return opened_; }
    IKDBasicAudioReaderW* get() { return reader_.Get(); }

    HRESULT Read(int64_t start, void* buffer, int32_t bytes) {
        TheWatchdog().Arm(name_ + ": Read(" + std::to_string(start) + ", " + std::to_string(bytes) + " bytes)",
                          std::max(120.0, 3 * slow_));
        const Clock::time_point before = Clock::now();
        const HRESULT hr = reader_->Read(start, buffer, bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
        TheWatchdog().Disarm();
        if (seconds > slowest_) {
            slowest_ = seconds;
            slowestStart_ = start;
        }
        return hr;
    }
    // `frames` frames from `start` on, in reads of `chunk` frames, each
    // going on from the previous one; what no read delivers stays 0.
    Bytes ReadOn(int64_t start, int64_t frames, int64_t chunk, int frameBytes) {
        Bytes out(static_cast<std::size_t>(frames * frameBytes), 0);
        for (int64_t done = 0; done < frames;) {
            const int64_t n = std::min(chunk, frames - done);
            EXPECT_EQ(Read(start + done, out.data() + done * frameBytes, static_cast<int32_t>(n * frameBytes)), S_OK);
            done += n;
        }
        return out;
    }
    // (d): no Read took absurdly long.
    void ExpectNoSlowRead() const {
        EXPECT_LT(slowest_, slow_) << name_ << ": (d) a Read from frame " << slowestStart_ << " took " << slowest_
                                   << " s";
    }

private:
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
    std::string name_;
    double slow_;
    bool opened_ = false;
    double slowest_ = 0;
    int64_t slowestStart_ = 0;
};

// ---- the files ------------------------------------------------------------------

struct FileClass {
    const char* name;
    std::vector<Link> links;
};

Link Of(int channels, long rate, double seconds, Signal signal, float quality, uint32_t seed) {
    Link link = oggsynth::LinkOf(channels, rate, seconds, signal, quality);
    link.seed = seed;
    return link;
}

// Noise and sweeps, whose frames tell their position: a tone repeats, and a
// frame moved by whole periods would pass. The links of a chain share the
// first link's layout and rate, so that the truth is their plain decodes
// laid end to end.
std::vector<FileClass> DamageClasses() {
    return {
        {"mono 22.05 kHz q0.1", {Of(1, 22050, 16.0, Signal::Noise, 0.1f, 1)}},
        {"stereo 44.1 kHz q0.3", {Of(2, 44100, 6.0, Signal::Noise, 0.3f, 2)}},
        {"stereo 44.1 kHz q1.0", {Of(2, 44100, 5.0, Signal::Noise, 1.0f, 3)}},
        {"5.1 48 kHz q0.5", {Of(6, 48000, 3.0, Signal::Noise, 0.5f, 4)}},
        {"mono 8 kHz q-0.1", {Of(1, 8000, 40.0, Signal::Noise, -0.1f, 5)}},
        {"chain of two stereo links",
         {Of(2, 44100, 5.0, Signal::Noise, 0.2f, 6), Of(2, 44100, 10.0, Signal::Sweep, 0.6f, 7)}},
        {"chain of three mono links",
         {Of(1, 32000, 5.0, Signal::Noise, 0.4f, 8), Of(1, 32000, 6.0, Signal::Noise, 0.0f, 9),
          Of(1, 32000, 10.0, Signal::Sweep, 0.8f, 10)}},
    };
}

// One class, encoded and decoded by the reference.
struct Sample {
    std::string name;
    Bytes file;
    std::vector<PageInfo> pages;
    int channels = 0;
    int64_t frames = 0;
    Bytes pcm;           // the undamaged decode
    int64_t margin = 0;  // two long blocks of the links with the longest
    double decodeSeconds = 0;
};

int64_t LongBlock(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return 0;
    int64_t longest = 0;
    for (int link = 0; link < ov_streams(&vf); ++link)
        longest = std::max<int64_t>(longest, vorbis_info_blocksize(ov_info(&vf, link), 1));
    ov_clear(&vf);
    return longest;
}

kdtest::TempDir& Dir() {
    static kdtest::TempDir* dir = new kdtest::TempDir();
    return *dir;
}

Sample MakeSample(const std::string& name, const std::vector<Link>& links, const std::vector<Link>& truthLinks) {
    Sample s;
    s.name = name;
    std::string error;
    EXPECT_TRUE(oggsynth::Encode(links, s.file, &error)) << name << ": " << error;
    s.pages = oggsynth::Layout(s.file);
    Bytes truth;
    EXPECT_TRUE(oggsynth::Encode(truthLinks, truth, &error)) << name << ": " << error;
    static int count = 0;
    const std::string path = Dir().Write("undamaged" + std::to_string(count++) + ".ogg", truth);
    kdtest::ReferenceStream reference = kdtest::DecodeReference(path);
    s.channels = reference.channels;
    s.frames = static_cast<int64_t>(reference.pcm.size()) / (2 * std::max(s.channels, 1));
    s.pcm = std::move(reference.pcm);
    s.margin = 2 * LongBlock(path);
    // One whole decode through the module, timed: the yardstick of (d).
    const std::string own = Dir().Write("undamaged" + std::to_string(count++) + ".ogg", s.file);
    auto reader = kdtest::NewReader();
    EXPECT_EQ(kdtest::OpenPath(reader.Get(), own), S_OK) << name;
    const Clock::time_point before = Clock::now();
    kdtest::ReadFrames(reader.Get(), 0, s.frames, s.channels, 1 << 20);
    s.decodeSeconds = std::chrono::duration<double>(Clock::now() - before).count();
    return s;
}

const Sample& DamageSample(std::size_t index) {
    static std::vector<std::optional<Sample>> samples(DamageClasses().size());
    if (!samples[index]) {
        const FileClass c = DamageClasses()[index];
        samples[index] = MakeSample(c.name, c.links, c.links);
    }
    return *samples[index];
}

// ---- the damage rows --------------------------------------------------------------

using Random = std::mt19937;

// The pages a row damages (see oggsynth::InnerPages).
std::vector<std::size_t> InnerPages(const Sample& s) { return oggsynth::InnerPages(s.pages); }

// A run of `count` neighbouring inner pages of one link, picked at random.
std::optional<std::size_t> PickRun(const Sample& s, Random& random, std::size_t count, std::size_t gap = 1) {
    const std::vector<std::size_t> inner = InnerPages(s);
    std::vector<std::size_t> starts;
    for (std::size_t page : inner) {
        bool fits = true;
        for (std::size_t k = 1; k < count && fits; ++k)
            fits = std::binary_search(inner.begin(), inner.end(), page + k * gap) &&
                   s.pages[page + k * gap].link == s.pages[page].link;
        if (fits) starts.push_back(page);
    }
    if (starts.empty()) return std::nullopt;
    return starts[std::uniform_int_distribution<std::size_t>(0, starts.size() - 1)(random)];
}

// `length` bytes zeroed among the inner pages of one link (the headers of
// the next link stay whole).
Damaged Zeroed(const Sample& s, Random& random, std::size_t length) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges = oggsynth::InnerByteRanges(s.pages);
    ranges.erase(
        std::remove_if(ranges.begin(), ranges.end(), [length](const auto& r) { return r.second - r.first < length; }),
        ranges.end());
    if (ranges.empty()) return {};
    const auto [lo, hi] = ranges[std::uniform_int_distribution<std::size_t>(0, ranges.size() - 1)(random)];
    return oggsynth::ZeroBytes(s.file, std::uniform_int_distribution<std::size_t>(lo, hi - length)(random), length);
}

// A page's granule position within its link, and the link's length.
int64_t LinkLength(const Sample& s, int link) {
    int64_t length = 0;
    for (const PageInfo& p : s.pages)
        if (p.link == link && p.granule > length) length = p.granule;
    return length;
}

struct Row {
    const char* name;
    // The audio after the damage survives in the file, so (c) holds.
    bool survives;
    std::function<Damaged(const Sample&, Random&)> make;
};

std::vector<Row> DamageRows() {
    using oggsynth::SetGranule;
    auto onePage = [](auto damage) {
        return [damage](const Sample& s, Random& random) -> Damaged {
            const std::optional<std::size_t> page = PickRun(s, random, 2);
            return page ? damage(s, *page, random) : Damaged{};
        };
    };
    return {
        // The harness itself: the file as it was.
        {"no damage", true, [](const Sample& s, Random&) { return oggsynth::GarbageBefore(s.file, 0, 0); }},
        {"1 KiB zeroed", true, [](const Sample& s, Random& r) { return Zeroed(s, r, 1024); }},
        {"16 KiB zeroed", true, [](const Sample& s, Random& r) { return Zeroed(s, r, 16 * 1024); }},
        {"64 KiB zeroed", true, [](const Sample& s, Random& r) { return Zeroed(s, r, 64 * 1024); }},
        {"a page dropped", true,
         onePage([](const Sample& s, std::size_t p, Random&) { return oggsynth::DropPages(s.file, {p}); })},
        {"three pages dropped in a row", true,
         [](const Sample& s, Random& r) {
             const std::optional<std::size_t> p = PickRun(s, r, 4);
             return p ? oggsynth::DropPages(s.file, {*p, *p + 1, *p + 2}) : Damaged{};
         }},
        {"three pages dropped apart", true,
         [](const Sample& s, Random& r) {
             const std::optional<std::size_t> p = PickRun(s, r, 3, 3);
             return p ? oggsynth::DropPages(s.file, {*p, *p + 3, *p + 6}) : Damaged{};
         }},
        {"a page repeated", true,
         onePage([](const Sample& s, std::size_t p, Random&) { return oggsynth::RepeatPage(s.file, p); })},
        {"two pages swapped", true,
         onePage([](const Sample& s, std::size_t p, Random&) { return oggsynth::SwapPages(s.file, p); })},
        {"a bit flipped, the checksum failing", true,
         onePage([](const Sample& s, std::size_t p, Random& r) { return oggsynth::FlipBit(s.file, p, r(), false); })},
        {"a bit flipped and the page re-sealed", true,
         onePage([](const Sample& s, std::size_t p, Random& r) { return oggsynth::FlipBit(s.file, p, r(), true); })},
        {"truncated inside a page", false,
         [](const Sample& s, Random& r) {
             const std::vector<std::size_t> inner = InnerPages(s);
             if (inner.empty()) return Damaged{};
             const PageInfo& p = s.pages[inner[inner.size() / 2 + r() % (inner.size() - inner.size() / 2)]];
             return oggsynth::Truncate(s.file, p.span.offset + 1 + r() % (p.span.end() - p.span.offset - 1));
         }},
        {"truncated at a page's end", false,
         [](const Sample& s, Random& r) {
             const std::vector<std::size_t> inner = InnerPages(s);
             if (inner.empty()) return Damaged{};
             return oggsynth::Truncate(
                 s.file, s.pages[inner[inner.size() / 2 + r() % (inner.size() - inner.size() / 2)]].span.end());
         }},
        {"garbage before the first page", true,
         [](const Sample& s, Random& r) { return oggsynth::GarbageBefore(s.file, 1 + r() % 8000, r()); }},
        {"a granule position larger", true, onePage([](const Sample& s, std::size_t p, Random&) {
             // Less than the next page's, so that the positions still grow.
             return SetGranule(s.file, p, s.pages[p].granule + (s.pages[p + 1].end - s.pages[p].end) / 2);
         })},
        {"a granule position smaller", true, onePage([](const Sample& s, std::size_t p, Random&) {
             return SetGranule(s.file, p, s.pages[p].granule - (s.pages[p].end - s.pages[p].first) / 2);
         })},
        {"a granule position of -1", true,
         onePage([](const Sample& s, std::size_t p, Random&) { return SetGranule(s.file, p, -1); })},
        {"a granule position past the end", true, onePage([](const Sample& s, std::size_t p, Random& r) {
             return SetGranule(s.file, p, LinkLength(s, s.pages[p].link) + 1 + r() % 100000);
         })},
        {"a granule position of 2^63-1", true,
         onePage([](const Sample& s, std::size_t p, Random&) { return SetGranule(s.file, p, INT64_MAX); })},
        {"the granule positions from a page on later", true, onePage([](const Sample& s, std::size_t p, Random& r) {
             return oggsynth::ShiftGranules(s.file, p, 1 + r() % 50000);
         })},
        {"the granule positions from a page on earlier", true, onePage([](const Sample& s, std::size_t p, Random&) {
             return oggsynth::ShiftGranules(s.file, p, -(s.pages[p].first - s.pages[p - 1].first) / 2 - 1);
         })},
        {"a splice: pages cut out", true,
         [](const Sample& s, Random& r) {
             const std::size_t count = 1 + r() % 3;
             const std::optional<std::size_t> p = PickRun(s, r, count + 1);
             return p ? oggsynth::CutStretch(s.file, *p, count) : Damaged{};
         }},
        {"a splice: pages repeated", true,
         [](const Sample& s, Random& r) {
             const std::size_t count = 1 + r() % 3;
             const std::optional<std::size_t> p = PickRun(s, r, count + 1);
             return p ? oggsynth::RepeatStretch(s.file, *p, count) : Damaged{};
         }},
    };
}

// ---- the truth of one damaged file -------------------------------------------------

class DamageTruthTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(DamageTruthTest, TheDecodeKeepsWhatSurvived) {
    const auto [classIndex, rowIndex] = GetParam();
    const Sample& s = DamageSample(classIndex);
    const Row row = DamageRows()[rowIndex];
    ASSERT_GT(s.frames, 0) << s.name;
    Random random(static_cast<uint32_t>(0xDA3A6E + 7919 * classIndex + 104729 * rowIndex));
    const Damaged d = row.make(s, random);
    if (!d.ok) GTEST_SKIP() << s.name << ": too few pages for " << row.name;
    const std::string name = s.name + ", " + row.name + " (" + oggsynth::Describe(d) + ")";
    const std::string path = Dir().Write("damaged.ogg", d.bytes);
    const int fb = 2 * s.channels;

    TimedReader reader(path, name, SlowReadSeconds(s.decodeSeconds));
    ASSERT_TRUE(reader.opened()) << name << ": the damaged file does not open";
    const kdtest::RawInfo info = kdtest::GetRawInfo(reader.get());
    const int64_t total = kdtest::At<int64_t>(info.bytes, 24);
    ASSERT_EQ(kdtest::At<uint16_t>(info.bytes, 62), s.channels) << name;
    const int64_t expectedLength = s.frames + d.shiftBy;
    if (d.sameEnd) {
        EXPECT_EQ(total, expectedLength) << name << ": the length";
    }
    const int64_t frames = std::min(total, expectedLength);
    const Bytes decode = reader.ReadOn(0, frames, 4096 / fb, fb);
    const oggsynth::Verdict v = oggsynth::Judge(decode, s.pcm, fb, d, s.margin);
    auto at = [fb](const Bytes& pcm, int64_t frame) { return oggsynth::FrameText(pcm, fb, frame); };
    EXPECT_EQ(v.wrong.frames, 0) << name << ": (a) " << v.wrong.frames << " frames are not silence and not the "
                                 << "undamaged decode's, the first at frame " << v.wrong.first << ": "
                                 << at(decode, v.wrong.first) << " where the undamaged decode has "
                                 << at(v.expected, v.wrong.first);
    if (row.survives) {
        EXPECT_EQ(v.lost.frames, 0) << name << ": (c) " << v.lost.frames << " frames of audio that survived are "
                                    << "silence, the first at frame " << v.lost.first << " (the undamaged decode has "
                                    << at(v.expected, v.lost.first) << ")";
    }
    EXPECT_EQ(v.cut.frames, 0) << name << ": " << v.cut.frames << " frames before the truncation differ, the first "
                               << "at frame " << v.cut.first << ": " << at(decode, v.cut.first) << " for "
                               << at(v.expected, v.cut.first);

    // (b): other read sizes, and windows.
    for (int64_t chunk : {int64_t{997}, int64_t{16387}, frames}) {
        if (chunk <= 0 || chunk * fb > INT32_MAX) continue;
        TimedReader again(path, name, SlowReadSeconds(s.decodeSeconds));
        const Bytes other = again.ReadOn(0, frames, chunk, fb);
        EXPECT_EQ(kdtest::FirstDifference(other, decode), -1)
            << name << ": (b) reads of " << chunk << " frames differ from reads of " << 4096 / fb << " at frame "
            << kdtest::FirstDifference(other, decode) / fb;
        again.ExpectNoSlowRead();
    }
    for (int i = 0; i < 12 && frames > 0; ++i) {
        const int64_t start = std::uniform_int_distribution<int64_t>(0, frames - 1)(random);
        const int64_t length =
            std::min<int64_t>(std::uniform_int_distribution<int64_t>(1, 12000)(random), frames - start);
        const int64_t first = std::uniform_int_distribution<int64_t>(1, length)(random);
        Bytes window = reader.ReadOn(start, first, first, fb);
        const Bytes rest = reader.ReadOn(start + first, length - first, length, fb);
        window.insert(window.end(), rest.begin(), rest.end());
        const Bytes want(decode.begin() + start * fb, decode.begin() + (start + length) * fb);
        const long differs = kdtest::FirstDifference(window, want);
        EXPECT_EQ(differs, -1) << name << ": (b) the window of " << length << " frames at " << start
                               << " differs from the whole decode at frame " << start + differs / fb << ": "
                               << at(window, differs / fb) << " for " << at(want, differs / fb);
        const int64_t back = std::min<int64_t>(length, 1 + i % 8);
        const Bytes reread = reader.ReadOn(start + length - back, back, back, fb);
        EXPECT_EQ(kdtest::FirstDifference(reread, Bytes(want.end() - back * fb, want.end())), -1)
            << name << ": (b) " << back << " frames reread at " << start + length - back << " differ";
    }
    reader.ExpectNoSlowRead();
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
    std::string name =
        std::string(DamageClasses()[std::get<0>(info.param)].name) + "_" + DamageRows()[std::get<1>(info.param)].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, DamageTruthTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, DamageClasses().size()),
                                            ::testing::Range<std::size_t>(0, DamageRows().size())),
                         RowName);

// ---- (d): positions near 2^63 on a file of a few megabytes ------------------------------

struct ClaimRow {
    const char* name;
    std::function<Damaged(const Sample&)> make;
};

std::vector<ClaimRow> ClaimRows() {
    return {
        {"the last page claims 2^62",
         [](const Sample& s) { return oggsynth::SetGranule(s.file, s.pages.size() - 1, (int64_t{1} << 62) + 12345); }},
        {"the last page claims 2^63-1",
         [](const Sample& s) { return oggsynth::SetGranule(s.file, s.pages.size() - 1, INT64_MAX); }},
        {"page 4 claims 2^63-1", [](const Sample& s) { return oggsynth::SetGranule(s.file, 4, INT64_MAX); }},
        {"every page from page 3 on claims 2^62 more",
         [](const Sample& s) { return oggsynth::ShiftGranules(s.file, 3, int64_t{1} << 62); }},
    };
}

const Sample& LargeSample() {
    static const Sample sample = MakeSample("stereo 44.1 kHz q1.0, 40 s", {Of(2, 44100, 40.0, Signal::Noise, 1.0f, 11)},
                                            {Of(2, 44100, 40.0, Signal::Noise, 1.0f, 11)});
    return sample;
}

class ClaimTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ClaimTest, NoReadTakesLong) {
    const Sample& s = LargeSample();
    const ClaimRow row = ClaimRows()[GetParam()];
    const Damaged d = row.make(s);
    ASSERT_TRUE(d.ok) << row.name;
    const std::string name = s.name + " (" + std::to_string(s.file.size() / 1024) + " KiB), " + row.name;
    const std::string path = Dir().Write("claims.ogg", d.bytes);
    const int fb = 2 * s.channels;
    TimedReader reader(path, name, SlowReadSeconds(s.decodeSeconds));
    ASSERT_TRUE(reader.opened()) << name;
    const int64_t total = kdtest::At<int64_t>(kdtest::GetRawInfo(reader.get()).bytes, 24);
    std::mt19937_64 random(GetParam());
    std::vector<int64_t> starts = {total - 4096, total - 1, total / 2, total - 100000, 0, s.frames / 2, s.frames - 10};
    for (int i = 0; i < 4 && total > 0; ++i)
        starts.push_back(std::uniform_int_distribution<int64_t>(0, total - 1)(random));
    Bytes buffer(static_cast<std::size_t>(16384 * fb));
    for (int64_t start : starts) {
        if (start < 0) continue;
        EXPECT_EQ(reader.Read(start, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK) << name;
    }
    reader.ExpectNoSlowRead();
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimTest, ::testing::Range<std::size_t>(0, ClaimRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = ClaimRows()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- (e): audio on the page that ends the headers ------------------------------------

struct HeaderPageClass {
    const char* name;
    std::vector<Link> links;  // with audio on a header page
};

std::vector<HeaderPageClass> HeaderPageClasses() {
    auto onHeaderPage = [](Link link, int packets) {
        link.audioOnHeaderPage = packets;
        return link;
    };
    return {
        {"stereo 44.1 kHz, 3 packets on the header page",
         {onHeaderPage(Of(2, 44100, 4.0, Signal::Noise, 0.3f, 12), 3)}},
        {"mono 22.05 kHz, 8 packets on the header page", {onHeaderPage(Of(1, 22050, 4.0, Signal::Sweep, 0.6f, 13), 8)}},
        {"5.1 48 kHz, 2 packets on the header page", {onHeaderPage(Of(6, 48000, 2.0, Signal::Noise, 0.0f, 14), 2)}},
        {"a chain whose second link has 5 packets on its header page",
         {Of(2, 44100, 2.0, Signal::Noise, 0.3f, 15), onHeaderPage(Of(2, 44100, 3.0, Signal::Noise, 0.5f, 16), 5)}},
    };
}

class HeaderPageTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HeaderPageTest, ReadsTheSameFromTheStartAndAfterAnySeek) {
    const HeaderPageClass c = HeaderPageClasses()[GetParam()];
    // The truth: the same links paged as today's encoder pages them, whose
    // packets are the same.
    std::vector<Link> plain = c.links;
    for (Link& link : plain) link.audioOnHeaderPage = 0;
    const Sample s = MakeSample(c.name, c.links, plain);
    ASSERT_GT(s.frames, 0) << c.name;
    const int fb = 2 * s.channels;
    // The page that ends a link's headers holds audio and a position.
    int headerPages = 0;
    for (const PageInfo& p : s.pages) headerPages += p.audio && p.headers && p.granule > 0;
    ASSERT_GE(headerPages, 1) << c.name;

    const std::string path = Dir().Write("header-page.ogg", s.file);
    TimedReader reader(path, c.name, SlowReadSeconds(s.decodeSeconds));
    ASSERT_TRUE(reader.opened()) << c.name;
    EXPECT_EQ(kdtest::At<int64_t>(kdtest::GetRawInfo(reader.get()).bytes, 24), s.frames) << c.name << ": the length";
    const Bytes decode = reader.ReadOn(0, s.frames, 4096 / fb, fb);
    const long differs = kdtest::FirstDifference(decode, s.pcm);
    EXPECT_EQ(differs, -1) << c.name << ": (e) reading on from 0 differs from the plain file's decode at frame "
                           << differs / fb;
    std::mt19937_64 random(0xEAD + GetParam());
    for (int i = 0; i < 40; ++i) {
        // Half the windows start within the first pages, where the audio of
        // the header page and the first seeks land.
        const int64_t bound = i % 2 ? s.frames - 1 : std::min<int64_t>(s.frames - 1, 40000);
        const int64_t start = std::uniform_int_distribution<int64_t>(0, bound)(random);
        const int64_t length =
            std::min<int64_t>(std::uniform_int_distribution<int64_t>(1, 8192)(random), s.frames - start);
        const Bytes window = reader.ReadOn(start, length, length, fb);
        const Bytes want(s.pcm.begin() + start * fb, s.pcm.begin() + (start + length) * fb);
        const long at = kdtest::FirstDifference(window, want);
        EXPECT_EQ(at, -1) << c.name << ": (e) " << length << " frames at " << start << " differ at frame "
                          << start + at / fb;
    }
    reader.ExpectNoSlowRead();
}

INSTANTIATE_TEST_SUITE_P(Shapes, HeaderPageTest, ::testing::Range<std::size_t>(0, HeaderPageClasses().size()));

}  // namespace
