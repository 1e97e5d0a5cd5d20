// stream_description.h - the one-line summary of a stream in AudioReaderInfo.
#ifndef KD_READER_STREAM_DESCRIPTION_H
#define KD_READER_STREAM_DESCRIPTION_H

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdreader {

// Writes info.description from the values GetInfo has already put into the
// same record: "<rate> Hz, Mono|Stereo, <kbit> kBit/s". Every channel count
// but 1 reads "Stereo". The longest text is 39 characters, so it always
// fits the 64-byte field.
void BuildDescription(AudioReaderInfo& info);

}  // namespace kdreader

#endif
