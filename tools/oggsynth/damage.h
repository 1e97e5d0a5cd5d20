// damage.h - the damage that real files suffer, done to generated files so
// that tests and seeds can show what the reader makes of it. Every function
// works on a whole encoded file and re-seals the pages it changes, so the
// damage reaches the decoder instead of stopping at libogg's checksum.
#ifndef KD_OGGSYNTH_DAMAGE_H
#define KD_OGGSYNTH_DAMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oggsynth {

// The pages that carry audio, as indices into FindPages: every page whose
// granule position is not 0 (the generator's header pages all carry 0).
std::vector<std::size_t> AudioPages(const std::vector<uint8_t>& bytes);

// A hole: `count` audio pages cut out, from audio page `first` on. Cutting
// from audio page 0 makes a stream cut from a longer one, whose first
// granule position lies far above its first frames.
bool CutAudioPages(std::vector<uint8_t>& bytes, std::size_t first, std::size_t count);

// A page repeated: audio page `index` follows itself once more, as a
// faulty copy or a resent page leaves it.
bool RepeatAudioPage(std::vector<uint8_t>& bytes, std::size_t index);

// A badly framed start: the first `count` audio pages lose their granule
// positions (-1, as if no packet ended on them), so that the decoder cannot
// place their audio until the first page that has one.
bool UnmarkAudioPages(std::vector<uint8_t>& bytes, std::size_t count);

// A truncated end: the file stops halfway through its `fromEnd`-th page
// counted from the end (1 is the last page).
bool TruncateInPage(std::vector<uint8_t>& bytes, std::size_t fromEnd);

}  // namespace oggsynth

#endif
