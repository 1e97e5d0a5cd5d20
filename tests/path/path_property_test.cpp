// path_property_test.cpp - the split and normalisation invariants of
// KdPath (support/path_invariants.h) over generated local, UNC and URL
// paths and over random path-like text, from a fixed seed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "strings/string_test_support.h"
#include "support/path_invariants.h"

namespace {

constexpr uint32_t kSeed = 0x4B445041;  // fixed, so that a failure repeats
constexpr int kCasesPerForm = 4000;

class PathGenerator {
public:
    explicit PathGenerator(uint32_t seed) : random_(seed) {}

    std::u16string Local() {
        static const char16_t* const kDrives[] = {u"", u"", u"C:", u"c:", u"z:", u"1:"};
        std::u16string text = Pick(kDrives);
        if (Chance(2)) text += Separator();
        return text + Elements();
    }

    std::u16string Unc() {
        static const char16_t* const kPrefixes[] = {u"\\\\", u"\\\\", u"\\\\", u"\\\\?\\UNC\\"};
        static const char16_t* const kServers[] = {u"srv", u"Server01", u"", u"."};
        std::u16string text = std::u16string(Pick(kPrefixes)) + Pick(kServers);
        if (Chance(4) != 0) {
            text += u'\\';
            if (Chance(5) != 0) text += Pick(kElements);
        }
        if (Chance(2)) text += u'\\' + Elements();
        return text;
    }

    std::u16string Url() {
        static const char16_t* const kSchemes[] = {u"ftp://", u"http://", u"file:///", u"svn+ssh://", u"mailto:"};
        static const char16_t* const kHosts[] = {u"host", u"h.example.org", u"", u"user@h:21"};
        std::u16string text = std::u16string(Pick(kSchemes)) + Pick(kHosts);
        if (Chance(3) != 0) text += Separator() + Elements();
        return text;
    }

    // Short texts over the characters that matter to the splitters.
    std::u16string Noise() {
        static const char16_t kAlphabet[] = u"aZ.:\\/ ?*\t~1";
        std::u16string text;
        int n = static_cast<int>(random_() % 14);
        for (int i = 0; i < n; ++i) text += kAlphabet[random_() % (std::size(kAlphabet) - 1)];
        return text;
    }

private:
    static constexpr const char16_t* kElements[] = {
        u"a",  u"Dir", u".",      u"..",    u"x.y", u"name.tar.gz", u".cfg", u"sp ace ",
        u"a.", u"...", u"\u00fc", u"tab\t", u"C:",  u"ftp:",        u"q?",   u"long_element_name_here",
    };

    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[random_() % N];
    }
    unsigned Chance(unsigned n) { return random_() % n; }

    std::u16string Separator() {
        static const char16_t* const kSeparators[] = {u"\\", u"\\", u"/", u"\\\\", u"//", u"/\\"};
        return Pick(kSeparators);
    }

    std::u16string Elements() {
        std::u16string text;
        int n = static_cast<int>(random_() % 6);
        for (int i = 0; i < n; ++i) {
            if (i > 0) text += Separator();
            text += Pick(kElements);
        }
        if (n > 0 && Chance(3) == 0) text += Separator();
        return text;
    }

    std::mt19937 random_;
};

TEST(KdPathProperty, SplitAndNormalisationInvariants) {
    PathGenerator generator(kSeed);
    struct Form {
        const char* name;
        std::u16string (PathGenerator::*make)();
    } forms[] = {
        {"local", &PathGenerator::Local},
        {"UNC", &PathGenerator::Unc},
        {"URL", &PathGenerator::Url},
        {"noise", &PathGenerator::Noise},
    };
    for (const Form& form : forms) {
        int failures = 0;
        for (int i = 0; i < kCasesPerForm && failures < 10; ++i) {
            std::u16string text = (generator.*form.make)();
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
    std::u16string texts[] = {
        u"",
        u"C:",
        u"\\\\",
        u"\\\\?\\UNC\\",
        u"ab:",
        u"ftp://",
        u"C:\\" + std::u16string(300, u'a') + u"\\..\\b.c",
        u"\\\\srv\\sh\\" + std::u16string(260, u'.') + u"\\x",
        u"ftp://h/" + std::u16string(600, u'/'),
        std::u16string(u"a\0b", 3),
        u"\\\\\\:U",
        u"\\\\?\\UNC\\:a\\UNC\\:UNC\\U",
        u"./C:.\\",
        u"\\x.yftp:///..\\:.\\",
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        std::string failure;
        EXPECT_TRUE(kdtest::CheckPathInvariants(texts[i].data(), texts[i].size(), &failure))
            << "case " << i << ": " << failure;
    }
}

}  // namespace
