// diagnosis.h - why a file that the module refused is not Ogg Vorbis, read
// from its first bytes: the streams that an Ogg file announces on its first
// pages name their codecs.
#ifndef KD_TOOLS_KDOGG_DIAGNOSIS_H
#define KD_TOOLS_KDOGG_DIAGNOSIS_H

#include <cstddef>
#include <string>

namespace kdogg {

// How much of a file the diagnosis reads: the first pages of every stream
// of an Ogg file lie together at its start and are small.
constexpr std::size_t kDiagnosisBytes = 65536;

// A reason for the user, given the first bytes of a file that the module
// would not open: empty, not Ogg, Ogg holding other codecs (named), or Ogg
// whose Vorbis stream is damaged or incomplete.
std::string WhyNotOggVorbis(const std::string& start);

}  // namespace kdogg

#endif
