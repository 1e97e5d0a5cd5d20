// string_bench.cpp - KdString side by side with std::u16string: copying,
// short-lived texts, appending, Find, Replace and Format. Prints the time
// per operation of each and the ratio (std::u16string time / KdString
// time: above 1 means KdString is faster).
//
// Each case runs a fixed number of iterations several times and keeps the
// fastest run, which is the least disturbed by the rest of the machine.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/strings/kd_string.h"
#include "platform/unicode.h"

namespace {

using KdOSAL::KdString;

// Keeps the compiler from dropping work whose result is unused.
template <typename T>
void Keep(T const& value) {
    // The asm emits no instruction but claims to read the value and to touch memory, so the
    // compiler must really produce the value and finish pending writes.
    asm volatile("" : : "r,m"(value) : "memory");
}

// Times the whole loop and divides by the iterations, so the clock calls are spread over many
// operations. The best of five runs is returned, and body receives the iteration number for cases
// that vary their input.
template <typename Body>
double NanosecondsPerIteration(long iterations, Body body) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < iterations; ++i) body(i);
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        if (took.count() / iterations < best) best = took.count() / iterations;
    }
    return best;
}

void Row(const char* name, double kd, double std) {
    std::printf("%-34s %12.1f ns %12.1f ns %9.2fx\n", name, kd, std, std / kd);
}

// Builds n letters in steps of 7 through the alphabet: a, h, o, v, c and so on. As 7 and 26 share
// no factor, all 26 letters appear before the pattern repeats.
kdplatform::WideString Text(std::size_t n) {
    kdplatform::WideString t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<KDWCHAR>(KDTEXT('a') + (i * 7) % 26);
    return t;
}

}  // namespace

int main() {
    std::printf("%-34s %15s %15s %10s\n", "operation", "KdString", "std::u16string", "ratio");

    // The copy alone (the strings are destroyed outside the timed loop):
    // one atomic increment against an allocation and a copy of the text.
    for (std::size_t units : {512u, 8192u, 65536u}) {
        kdplatform::WideString model = Text(units);
        KdString kd(model.c_str());
        const long batch = 100;  // 100 KiB at most: below the heap's trim threshold
        std::vector<KdString> kdCopies(batch);
        std::vector<kdplatform::WideString> stdCopies(batch);
        // Starts the clock afresh for each batch and stops it before clearAll, so freeing the
        // copies is not timed. The result is the best of five runs, averaged over batch * batches
        // copies.
        auto timeBatches = [&](auto copyOne, auto clearAll, int batches) {
            double best = 1e300;
            for (int run = 0; run < 5; ++run) {
                double total = 0;
                for (int b = 0; b < batches; ++b) {
                    auto start = std::chrono::steady_clock::now();
                    for (long i = 0; i < batch; ++i) copyOne(i);
                    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
                    total += took.count();
                    clearAll();
                }
                if (total / (batch * batches) < best) best = total / (batch * batches);
            }
            return best;
        };
        // Constructs the copy directly in its slot, so the timed part is the copy constructor and
        // not an assignment.
        double k = timeBatches([&](long i) { new (&kdCopies[i]) KdString(kd); },
                               [&] {
                                   for (auto& c : kdCopies) c.~KdString();
                               },
                               2000);
        // The last clearAll left the slots destroyed, but the vector will destroy its elements
        // once more at the end of the scope, so each needs a live object again.
        for (auto& c : kdCopies) new (&c) KdString();
        double s = timeBatches([&](long i) { stdCopies[i] = model; },
                               [&] {
                                   // Swapping with an empty temporary gives the storage back. With
                                   // clear() the capacity would remain, and the next batch would
                                   // copy without allocating.
                                   for (auto& c : stdCopies) kdplatform::WideString().swap(c);
                               },
                               units > 10000 ? 50 : 500);
        char name[64];
        std::snprintf(name, sizeof name, "copy %zu KiB text", units * 2 / 1024);
        Row(name, k, s);
    }

    // Copy and destruction together: two atomic operations.
    for (std::size_t units : {512u, 65536u}) {
        kdplatform::WideString model = Text(units);
        KdString kd(model.c_str());
        long n = 2000000;
        double k = NanosecondsPerIteration(n, [&](long) {
            // The copy dies at the end of each iteration, so its destruction falls inside the
            // timed loop here.
            KdString copy = kd;
            Keep(copy);
        });
        // Fewer iterations, since each one copies the whole text: 200,000 for the 1 KiB text and
        // 20,000 for the 128 KiB one. The helper divides by the count, so the times remain
        // comparable.
        double s = NanosecondsPerIteration(units > 10000 ? n / 100 : n / 10, [&](long) {
            kdplatform::WideString copy = model;
            Keep(copy);
        });
        char name[64];
        std::snprintf(name, sizeof name, "copy+destroy %zu KiB text", units * 2 / 1024);
        Row(name, k, s);
    }

    {
        const KDWCHAR* text = KDTEXT("a short text, 24 units.");  // beyond the small-string buffer
        long n = 5000000;
        double k = NanosecondsPerIteration(n, [&](long) {
            KdString s(text);
            Keep(s);
        });
        double s = NanosecondsPerIteration(n, [&](long) {
            kdplatform::WideString t(text);
            Keep(t);
        });
        Row("create and destroy short text", k, s);
    }

    {
        long n = 20000;
        // One iteration builds a whole string from empty, so the time covers 400 appends with the
        // growth they cause, plus the destruction.
        double k = NanosecondsPerIteration(n, [&](long) {
            KdString s;
            for (int i = 0; i < 400; ++i) s += KDTEXT('x');
            Keep(s);
        });
        double s = NanosecondsPerIteration(n, [&](long) {
            kdplatform::WideString t;
            for (int i = 0; i < 400; ++i) t += KDTEXT('x');
            Keep(t);
        });
        Row("append 400 characters one by one", k, s);
        // Reuses k and s for a second row: 1000 units again built from empty, but in pieces of
        // ten, so there are fewer calls per unit.
        k = NanosecondsPerIteration(n, [&](long) {
            KdString s;
            for (int i = 0; i < 100; ++i) s += KDTEXT("ten units!");
            Keep(s);
        });
        s = NanosecondsPerIteration(n, [&](long) {
            kdplatform::WideString t;
            for (int i = 0; i < 100; ++i) t += KDTEXT("ten units!");
            Keep(t);
        });
        Row("append 100 x 10 units", k, s);
    }

    {
        // The word is found only at the very end, after 1000 units. Neighbouring letters from Text
        // are always 7 steps apart in the alphabet, so the double e cannot occur earlier.
        kdplatform::WideString model = Text(1000) + KDTEXT("needle");
        KdString kd(model.c_str());
        long n = 200000;
        double k = NanosecondsPerIteration(n, [&](long) { Keep(kd.Find(KDTEXT("needle"))); });
        double s = NanosecondsPerIteration(n, [&](long) { Keep(model.find(KDTEXT("needle"))); });
        Row("Find in 1 KiB text", k, s);
    }

    {
        kdplatform::WideString model;
        for (int i = 0; i < 100; ++i) model += KDTEXT("ab-cd-ef-");
        KdString kd(model.c_str());
        long n = 100000;
        double k = NanosecondsPerIteration(n, [&](long) {
            // Replace changes the string, so each iteration works on a new copy, and the cost of
            // that copy is part of the time on both sides.
            KdString s = kd;
            Keep(s.Replace(KDTEXT("-"), KDTEXT("::")));
        });
        double s = NanosecondsPerIteration(n, [&](long) {
            kdplatform::WideString t = model;
            // Moving on by 2 steps over the "::" just inserted, so the search resumes behind the
            // replacement.
            for (std::size_t at = 0; (at = t.find(KDTEXT("-"), at)) != kdplatform::WideString::npos; at += 2)
                t.replace(at, 1, KDTEXT("::"));
            Keep(t);
        });
        Row("Replace 200 of 900 units", k, s);
    }

    {
        long n = 500000;
        // The iteration number is one of the arguments, so the text differs from one iteration to
        // the next.
        double k = NanosecondsPerIteration(n, [&](long i) {
            KdString s;
            s.Format(KDTEXT("%d items of %s at %5.2f"), static_cast<int>(i), KDTEXT("text"), 2.5);
            Keep(s);
        });
        // The plain alternative: narrow snprintf, then widened.
        double s = NanosecondsPerIteration(n, [&](long i) {
            char buffer[128];
            int len = std::snprintf(buffer, sizeof buffer, "%d items of %s at %5.2f", static_cast<int>(i), "text", 2.5);
            // Widens by turning each char into one 16-bit unit, which is correct here because the
            // output is plain ASCII. The longest text, with 499999 items, has 29 characters and
            // fits the buffer easily.
            kdplatform::WideString t(buffer, buffer + len);
            Keep(t);
        });
        Row("Format (std: snprintf + widen)", k, s);
    }
    return 0;
}
