// path_fuzz.cpp - any text through the path class's split and normalisation.
//
// The input is read as path text: a byte below 0xF0 stands for one of the
// characters that path rules care about (separators, colons, dots, wild
// cards, letters, digits, blanks, the characters of a URL scheme); 0xF0 and
// above takes the next two bytes as a raw UTF-16 code unit, so that any
// text can be reached. The invariants are those the property test checks:
// the four components concatenate to the normalised text, a fresh split of
// it agrees, and canonicalisation is idempotent; every other operation runs
// on the text and must not crash.
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fuzz_support.h"
#include "support/path_invariants.h"

namespace {

constexpr char kAlphabet[] = "\\/:.\\\\..aAbCzZ09 \t~%?*<>|\"fFtTpP+-_$";
constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr std::size_t kMaxUnits = 1024;

std::basic_string<KDWCHAR> PathText(const uint8_t* data, std::size_t size) {
    std::basic_string<KDWCHAR> text;
    for (std::size_t i = 0; i < size && text.size() < kMaxUnits; ++i) {
        if (data[i] < 0xF0) {
            text.push_back(static_cast<KDWCHAR>(kAlphabet[data[i] % kAlphabetSize]));
        } else if (i + 2 < size) {
            text.push_back(static_cast<KDWCHAR>(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::basic_string<KDWCHAR> text = PathText(data, size);
    std::string failure;
    if (!kdtest::CheckPathInvariants(text.c_str(), text.size(), &failure)) {
        std::fprintf(stderr, "path invariant broken: %s\n", failure.c_str());
        kdfuzz::Fail(__FILE__, __LINE__, "CheckPathInvariants");
    }
    return 0;
}
