// string_thread_test.cpp - strings that share records, copied, forked and
// destroyed on many threads at once; run under ThreadSanitizer (label
// "tsan") as well as in the normal builds.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "string_test_support.h"

namespace {

using KdOSAL::KdString;
using kdtest::Text;

constexpr int kThreads = 8;
constexpr int kRounds = 3000;

// The threads share records but not the KdStrings they change: each copies from the two sources,
// which stay unmodified while the threads run, so there is no lock around them. A write that
// failed to fork would alter a source or another thread's copy.
TEST(KdStringThreads, SharersCopyForkAndDropConcurrently) {
    const WideString longText(700, W('L'));  // a heap record
    KdString shortSource(W("short shared text"));
    KdString longSource(longText.c_str());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                KdString a = shortSource;  // shares
                KdString b = a;
                b.SetCharAt(0, W('S'));  // forks
                a += W("!");             // forks
                KdString c = longSource;
                // Each thread forks the 700-unit record in one round of three, with the phase
                // depending on t. d may therefore hold L or x, and only its length is checked
                // below.
                if (i % 3 == t % 3) c.Replace(W('L'), W('x'));
                KdString d = c.Left(100 + t);
                if (Text(b) != W("Short shared text") || Text(a) != W("short shared text!")) ++mismatches;
                if (d.Length() != 100 + t) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(W("short shared text"), Text(shortSource));
    EXPECT_EQ(longText, Text(longSource));
    // After the joins the source must be the sole owner; a higher count means a share was not
    // released.
    EXPECT_EQ(1, KdOSAL::testing::PeekUseCount(shortSource));
}

TEST(KdStringThreads, TheLastSharerFreesOnAnyThread) {
    for (int round = 0; round < 200; ++round) {
        std::vector<KdString> copies;
        {
            KdString origin;
            origin.Format(W("round %d with some text"), round);
            copies.assign(kThreads, origin);
        }  // the threads now hold the only shares
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&copies, t] {
                // Each thread touches only its own element and the vector is not resized, so no
                // lock is needed.
                KdString mine = std::move(copies[t]);
                if (t % 2) mine.ToUpper();  // forks while others drop
            });
        for (auto& th : threads) th.join();
    }
}

TEST(KdStringThreads, StringsHandedBetweenThreads) {
    std::mutex lock;
    std::vector<KdString> mailbox;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        int taken = 0;
        // done alone would not do, as messages may still be waiting when it is set; the loop ends
        // only once kRounds have been taken as well.
        while (!done.load() || taken < kRounds) {
            KdString s;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (mailbox.empty()) continue;
                s = mailbox.back();
                mailbox.pop_back();
            }
            s.Insert(0, W(">"));  // the producer still shares the record
            ++taken;
        }
    });
    KdString kept(W("message"));
    for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<std::mutex> hold(lock);
        mailbox.push_back(kept);
    }
    // Without this the consumer would keep looping after its last message and join would not
    // return.
    done = true;
    consumer.join();
    EXPECT_EQ(W("message"), Text(kept));
}

}  // namespace
