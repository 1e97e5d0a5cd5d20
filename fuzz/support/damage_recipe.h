// damage_recipe.h - fuzz inputs that describe a generated file and the
// damage done to it, so that the reader target knows the truth of what it
// reads: the undamaged file's decode, except where the damage lies
// (tools/oggsynth/damage.h). The fuzzer then searches the damage that
// moves audio, not only the bytes that crash.
//
// A recipe is the magic "KDDR" and at least kRecipeBytes further bytes
// (more are ignored):
//   0 channels (1, 2 or 6)        4 quality (-0.1 to 1.0, per link)
//   1 rate (8 to 48 kHz)          5 signal (noise, sweep; per link)
//   2 links (1 to 3)              6 seed
//   3 seconds per link            7 audio packets on a header page
//   8 the damage row              9 to 16 its parameters
// Every link shares the first one's layout and rate, so that the truth is
// the links' plain decodes laid end to end. The damage lands on the pages
// that leave the truth as the stretches say (oggsynth::InnerPages).
#ifndef KD_FUZZ_SUPPORT_DAMAGE_RECIPE_H
#define KD_FUZZ_SUPPORT_DAMAGE_RECIPE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "damage.h"
#include "oggsynth.h"

namespace kdfuzz {

constexpr char kRecipeMagic[4] = {'K', 'D', 'D', 'R'};
constexpr std::size_t kRecipeBytes = 17;

struct Recipe {
    std::vector<oggsynth::Link> links;
    uint8_t row = 0;
    uint8_t parameters[8] = {};
};

// Whether the input is a recipe, and what it says.
bool ParseRecipe(const uint8_t* data, std::size_t size, Recipe* recipe);

// The undamaged file of a recipe, its decode and what the truth needs.
struct Undamaged {
    std::vector<uint8_t> file;
    std::vector<oggsynth::PageInfo> pages;
    std::vector<uint8_t> pcm;  // the plain decode, links end to end
    int channels = 0;
    int64_t margin = 0;  // two long blocks
};

// Encodes and decodes the recipe's file; the last few are kept, as the
// fuzzer mostly changes the damage of a file it has seen. False when the
// encoder refuses the shape.
bool MakeUndamaged(const Recipe& recipe, const Undamaged** undamaged);

// The recipe's damage done to its file (not ok when the file has no pages
// that this row can damage).
oggsynth::Damaged DamageOf(const Recipe& recipe, const Undamaged& undamaged);

// The recipe's file shape and damage row in words, for a finding's report.
std::string DescribeRecipe(const Recipe& recipe);

// The bytes of a recipe input (for the seeds): `shape` gives bytes 0 to 7,
// `row` byte 8, `parameters` bytes 9 to 16.
std::vector<uint8_t> RecipeInput(const uint8_t (&shape)[8], uint8_t row, const uint8_t (&parameters)[8]);

// The number of damage rows a recipe can name.
int RecipeRows();

}  // namespace kdfuzz

#endif
