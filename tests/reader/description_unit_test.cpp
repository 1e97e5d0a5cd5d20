// description_unit_test.cpp - the description text for values that no real
// file produces (bit rates below 1 kbit/s, negative decoder answers, extreme
// rates and channel counts).
#include <gtest/gtest.h>

#include <cstring>

#include "reader/stream_description.h"

namespace {

TEST(Description, Table) {
    struct Case {
        uint16_t channels;
        uint32_t rate;
        int32_t kbit;
        const char* want;
    } cases[] = {
        {2, 44100, 192, "44100 Hz, Stereo, 192 kBit/s"},
        {1, 44100, 47, "44100 Hz, Mono, 47 kBit/s"},
        {6, 44100, 320, "44100 Hz, Stereo, 320 kBit/s"},
        {0, 0, 0, "0 Hz, Stereo, 0 kBit/s"},
        {255, 8000, -1, "8000 Hz, Stereo, -1 kBit/s"},
        // The longest text: an 11-character rate and an 8-character bit rate.
        {2, 0x80000000u, -2147483, "-2147483648 Hz, Stereo, -2147483 kBit/s"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        AudioReaderInfo info;
        std::memset(&info, 0, sizeof info);
        info.waveFormat.nChannels = cases[i].channels;
        info.waveFormat.nSamplesPerSec = cases[i].rate;
        info.bitrateKbit = cases[i].kbit;
        kdreader::BuildDescription(info);
        EXPECT_STREQ(info.description, cases[i].want) << "case " << i;
    }
}

}  // namespace
