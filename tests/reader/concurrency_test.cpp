// concurrency_test.cpp - readers on many threads at once: each thread makes
// its own reader through the shared class object and decodes, and every
// one delivers exactly what a plain decode gives. Run under ThreadSanitizer
// (label tsan) this is the check that separate readers share nothing
// mutable and that the class object, the lock count and the fault guard's
// first use are safe from any thread.
//
// An executable of its own, so that the first guarded region of the
// process is entered by several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "reader_test_util.h"

namespace {

constexpr int kThreads = 8;

struct Fixture {
    std::string path;
    kdtest::ReferenceStream reference;
};

class ConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kdtest::TempDir();
        oggsynth::Link stereo;
        stereo.seconds = 3.0;
        stereo.signal = oggsynth::Signal::Sweep;
        stereo.comments = {"ARTIST=Threads", "GENRE=Test"};
        oggsynth::Link mono;
        mono.channels = 1;
        mono.rate = 22050;
        mono.seconds = 2.0;
        mono.signal = oggsynth::Signal::Noise;
        // Links of different channel counts: the mixing path.
        oggsynth::Link first = stereo, second = mono;
        first.seconds = 1.0;
        second.seconds = 1.0;
        second.rate = 44100;
        fixtures_ = new std::vector<Fixture>();
        for (auto& [name, links] : std::vector<std::pair<std::string, std::vector<oggsynth::Link>>>{
                 {"stereo.ogg", {stereo}}, {"mono.ogg", {mono}}, {"mixed-chain.ogg", {first, second}}}) {
            std::string path = dir_->Ogg(name, links);
            fixtures_->push_back({path, kdtest::DecodeReference(path)});
        }
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        delete dir_;
    }

    // Runs body(thread index) on kThreads threads released together.
    template <typename Body>
    static void OnThreads(Body body) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                body(t);
            });
        for (std::thread& thread : threads) thread.join();
    }

    static const Fixture& FixtureOf(int thread) {
        return (*fixtures_)[static_cast<std::size_t>(thread) % fixtures_->size()];
    }

    static kdtest::TempDir* dir_;
    static std::vector<Fixture>* fixtures_;
};

kdtest::TempDir* ConcurrencyTest::dir_;
std::vector<Fixture>* ConcurrencyTest::fixtures_;

// The first test of the executable: the first guarded region, the class
// object and its lock count are all first used here from eight threads.
TEST_F(ConcurrencyTest, ReadersOnDifferentFilesDecodeExactly) {
    std::vector<std::vector<unsigned char>> got(kThreads);
    OnThreads([&](int t) {
        const Fixture& fixture = FixtureOf(t);
        auto reader = kdtest::NewReader();
        if (kdtest::OpenPath(reader.Get(), fixture.path) != S_OK) return;
        const int32_t chunk = 4096 + 4096 * t;  // every thread its own read size
        got[static_cast<std::size_t>(t)] =
            kdtest::ReadFrames(reader.Get(), 0, fixture.reference.totalFrames, fixture.reference.channels, chunk);
    });
    // The mixed chain reaches the host in the first link's layout, which the
    // plain decode does not give: its yardstick is the module's own decode
    // on one thread, made now that the others are done.
    std::vector<unsigned char> mixed;
    {
        const Fixture& chain = fixtures_->back();
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), chain.path), S_OK);
        mixed = kdtest::ReadFrames(reader.Get(), 0, chain.reference.totalFrames, chain.reference.channels, 65536);
    }
    for (int t = 0; t < kThreads; ++t) {
        const Fixture& fixture = FixtureOf(t);
        const std::vector<unsigned char>& want = &fixture == &fixtures_->back() ? mixed : fixture.reference.pcm;
        EXPECT_EQ(kdtest::FirstDifference(got[static_cast<std::size_t>(t)], want), -1)
            << "thread " << t << ": " << fixture.path;
    }
}

TEST_F(ConcurrencyTest, ReadersOnTheSameFileSeekAndDecodeExactly) {
    const Fixture& fixture = (*fixtures_)[0];
    const int64_t total = fixture.reference.totalFrames;
    const int frameBytes = fixture.reference.channels * 2;
    std::vector<int> mismatches(kThreads, -1);
    OnThreads([&](int t) {
        auto reader = kdtest::NewReader();
        auto exchange = kdtest::ExchangeOf(reader.Get());
        if (kdtest::OpenPath(reader.Get(), fixture.path) != S_OK) return;
        std::mt19937 random(1000 + t);
        int bad = 0;
        for (int i = 0; i < 30; ++i) {
            int64_t start = std::uniform_int_distribution<int64_t>(0, total - 1)(random);
            int64_t frames = std::min<int64_t>(std::uniform_int_distribution<int64_t>(1, 5000)(random), total - start);
            std::vector<unsigned char> got =
                kdtest::ReadFrames(reader.Get(), start, frames, fixture.reference.channels, 16384);
            const auto& pcm = fixture.reference.pcm;
            std::vector<unsigned char> want(pcm.begin() + start * frameBytes,
                                            pcm.begin() + (start + frames) * frameBytes);
            if (got != want) ++bad;
            // Probing and tag queries on the same reader between reads, as a
            // host's library scan would; the probe closes the file.
            hostkit::QueryTextSize(exchange.Get(), KD_ITEM_ARTIST);
            if (i % 10 == 9) {
                if (reader->CanOpenW(kdtest::Wide((*fixtures_)[1].path).c_str()) != S_OK) ++bad;
                if (kdtest::OpenPath(reader.Get(), fixture.path) != S_OK) ++bad;
            }
        }
        mismatches[static_cast<std::size_t>(t)] = bad;
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST_F(ConcurrencyTest, ReadersMadeAndReleasedOnManyThreadsLeaveTheModuleUnloadable) {
    OnThreads([&](int t) {
        for (int i = 0; i < 50; ++i) {
            auto reader = kdtest::NewReader();
            kdtest::OpenPath(reader.Get(), FixtureOf(i + t).path);
            AudioReaderInfo info;
            reader->GetInfo(&info);
        }
    });
    EXPECT_EQ(kdtest::SharedModule().DllCanUnloadNow(), S_OK);
}

}  // namespace
