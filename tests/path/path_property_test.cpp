// path_property_test.cpp - the split and normalisation invariants of
// KdPath (support/path_invariants.h) over generated local, UNC and URL
// paths and over random path-like text, from a fixed seed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "path_test_support.h"
#include "support/path_invariants.h"

namespace {

using kdtest::PathText;

constexpr uint32_t kSeed = 0x4B445041;  // fixed, so that a failure repeats
constexpr int kCasesPerForm = 4000;

// Builds path texts by random draws from small tables. All forms share one random sequence, so
// adding, removing or reordering a draw, or changing a table's size, alters the texts that come
// after it.
class PathGenerator {
public:
    explicit PathGenerator(uint32_t seed) : random_(seed) {}

    PathText Local() {
        // Repeated entries act as weights: two of the six choices give no drive. With an empty
        // drive and no separator, the text starts directly with an element, which may itself be
        // "C:" or "ftp:".
        static const KDWCHAR* const kDrives[] = {W(""), W(""), W("C:"), W("c:"), W("z:"), W("1:")};
        PathText text = Pick(kDrives);
        if (Chance(2)) text += Separator();
        return text + Elements();
    }

    PathText Unc() {
        static const KDWCHAR* const kPrefixes[] = {W("\\\\"), W("\\\\"), W("\\\\"), W("\\\\?\\UNC\\")};
        static const KDWCHAR* const kServers[] = {W("srv"), W("Server01"), W(""), W(".")};
        PathText text = PathText(Pick(kPrefixes)) + Pick(kServers);
        if (Chance(4) != 0) {
            text += W('\\');
            if (Chance(5) != 0) text += Pick(kElements);
        }
        // Elements may return an empty text, and then the UNC path simply ends in this backslash.
        if (Chance(2)) text += W('\\') + Elements();
        return text;
    }

    PathText Url() {
        static const KDWCHAR* const kSchemes[] = {W("ftp://"), W("http://"), W("file:///"), W("svn+ssh://"),
                                                  W("mailto:")};
        static const KDWCHAR* const kHosts[] = {W("host"), W("h.example.org"), W(""), W("user@h:21")};
        PathText text = PathText(Pick(kSchemes)) + Pick(kHosts);
        if (Chance(3) != 0) text += Separator() + Elements();
        return text;
    }

    // Short texts over the characters that matter to the splitters.
    PathText Noise() {
        static const KDWCHAR kAlphabet[] = W("aZ.:\\/ ?*\t~1");
        PathText text;
        int n = static_cast<int>(random_() % 14);
        // The array includes the literal's closing NUL, and the "- 1" keeps it out of the draw.
        // Lengths run from 0 to 13.
        for (int i = 0; i < n; ++i) text += kAlphabet[random_() % (std::size(kAlphabet) - 1)];
        return text;
    }

private:
    static constexpr const KDWCHAR* kElements[] = {
        W("a"),  W("Dir"), W("."),      W(".."),    W("x.y"), W("name.tar.gz"), W(".cfg"), W("sp ace "),
        W("a."), W("..."), W("\u00fc"), W("tab\t"), W("C:"),  W("ftp:"),        W("q?"),   W("long_element_name_here"),
    };

    // Taking the array by reference lets the compiler supply N, so the index stays in range when a
    // table grows. A pointer would not match.
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[random_() % N];
    }
    // Gives 0 to n - 1, so n must not be 0. A bare Chance(2) is true half the time, "Chance(4) !=
    // 0" three times in four, and "Chance(3) == 0" once in three.
    unsigned Chance(unsigned n) { return random_() % n; }

    PathText Separator() {
        static const KDWCHAR* const kSeparators[] = {W("\\"), W("\\"), W("/"), W("\\\\"), W("//"), W("/\\")};
        return Pick(kSeparators);
    }

    PathText Elements() {
        PathText text;
        int n = static_cast<int>(random_() % 6);
        for (int i = 0; i < n; ++i) {
            if (i > 0) text += Separator();
            text += Pick(kElements);
        }
        // A closing separator makes the path end in a directory and not in a file name.
        if (n > 0 && Chance(3) == 0) text += Separator();
        return text;
    }

    std::mt19937 random_;
};

TEST(KdPathProperty, SplitAndNormalisationInvariants) {
    PathGenerator generator(kSeed);
    struct Form {
        const char* name;
        PathText (PathGenerator::*make)();
    } forms[] = {
        {"local", &PathGenerator::Local},
        {"UNC", &PathGenerator::Unc},
        {"URL", &PathGenerator::Url},
        {"noise", &PathGenerator::Noise},
    };
    for (const Form& form : forms) {
        int failures = 0;
        // Ten failures end a form early. The generator has then made fewer draws, so the forms
        // after it get other texts than in a full run.
        for (int i = 0; i < kCasesPerForm && failures < 10; ++i) {
            PathText text = (generator.*form.make)();
            std::string failure;
            if (!kdtest::CheckPathInvariants(text.c_str(), text.size(), &failure)) {
                ADD_FAILURE() << form.name << " case " << i << " (seed " << kSeed << "): " << failure;
                ++failures;
            }
        }
    }
}

TEST(KdPathProperty, EdgeTexts) {
    // Texts at the edges of the buffers and of the forms.
    PathText texts[] = {
        W(""),
        W("C:"),
        W("\\\\"),
        W("\\\\?\\UNC\\"),
        W("ab:"),
        W("ftp://"),
        W("C:\\") + PathText(300, W('a')) + W("\\..\\b.c"),
        W("\\\\srv\\sh\\") + PathText(260, W('.')) + W("\\x"),
        W("ftp://h/") + PathText(600, W('/')),
        PathText(W("a\0b"), 3),
        W("\\\\\\:U"),
        W("\\\\?\\UNC\\:a\\UNC\\:UNC\\U"),
        W("./C:.\\"),
        W("\\x.yftp:///..\\:.\\"),
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        std::string failure;
        // The size is passed with the data because one text has a NUL in the middle and would
        // otherwise end after its first letter.
        EXPECT_TRUE(kdtest::CheckPathInvariants(texts[i].data(), texts[i].size(), &failure))
            << "case " << i << ": " << failure;
    }
}

}  // namespace
