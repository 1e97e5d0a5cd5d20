// placement_unit_test.cpp - the placement rule as a table: pages of packets
// (block sizes, granule positions, gaps) in, placed packets out.
//
// Blocks are 256 (S) and 2048 (L) frames, as most streams at 44.1 kHz have
// them: a long block after a long one completes 1024 frames, a long after
// a short 576, a short after a short 128. A placed packet is written
// "sequence:end/frames[from,to)", with "r" after the sequence for a decoder
// restart and "x" for a packet that is lost.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reader/packet_placement.h"

namespace {

// Feeds hand-written pages to a PacketPlacer and compares the packets it gives back, written out
// as text, with the expected text. Place runs a whole link: Start with the length, one AddPage for
// each page, then End, which settles what still waits. The table covers single shapes of streams,
// and two further tests cover the limit on waiting and the saving of state between pages. Packets
// may come out later than the page that held them, so the comparison is made on the collected
// output and not page by page.
constexpr int S = 256;
// Two neighbouring blocks complete a quarter of their summed sizes: (2048 + 2048) / 4 = 1024, (256
// + 2048) / 4 = 576, (256 + 256) / 4 = 128.
constexpr int L = 2048;

struct Page {
    // The position at which the page's last packet ends, or -1 for a page without one. On a last
    // page it may be smaller than what the packets complete, which cuts the end.
    int64_t granule;
    std::vector<int> blocks;
    // The tables fill this struct by position, so gap has to stay before eos: {6000, {L, L},
    // false, true} is a last page with no gap before it.
    bool gap = false;
    bool eos = false;
};

std::string Describe(const std::vector<kdreader::PlacedPacket>& placed) {
    std::ostringstream out;
    for (const kdreader::PlacedPacket& p : placed) {
        if (out.tellp() > 0) out << ' ';
        out << p.sequence;
        // A lost packet has no place, so only its sequence number and the mark are written.
        if (!p.decode) {
            out << 'x';
            continue;
        }
        if (p.restart) out << 'r';
        out << ':' << p.end << '/' << p.frames << '[' << p.from << ',' << p.to << ')';
    }
    return out.str();
}

// Appends to out, which may receive packets of earlier pages once a later page confirms where they
// belong.
void Feed(kdreader::PacketPlacer& placer, const std::vector<Page>& pages, std::vector<kdreader::PlacedPacket>& out) {
    for (const Page& page : pages) {
        kdreader::PageOfPackets p;
        p.granule = page.granule;
        p.endOfStream = page.eos;
        p.gapBefore = page.gap;
        // Only a pointer into the page's vector is handed over; the vector outlives the AddPage
        // call, since the caller owns pages.
        p.blocks = page.blocks.data();
        p.count = static_cast<int>(page.blocks.size());
        placer.AddPage(p, out);
    }
}

// Places the pages of a link of `length` frames, then ends its data.
std::string Place(int64_t length, const std::vector<Page>& pages) {
    kdreader::PacketPlacer placer;
    placer.Start(length);
    std::vector<kdreader::PlacedPacket> placed;
    Feed(placer, pages, placed);
    // Without this, packets still waiting for a second position would be missing from the text, as
    // in the table's last case, whose single page has nothing after it to confirm it.
    placer.End(placed);
    return Describe(placed);
}

// One link and its expected text. For example, the first case ends with a page at 6000 whose two
// packets would end at 6144 and 7168: the first keeps [5120,6000), and the second keeps the empty
// range [6144,6144).
struct Case {
    const char* name;
    int64_t length;
    std::vector<Page> pages;
    const char* want;
};

TEST(PacketPlacement, Table) {
    // A position is confirmed when the next page's position is larger by just the frames that page
    // completes. After 3072, the pages 10000 and 11024 agree (10000 + 1024), so the packets follow
    // the jump. The pages 999999 and 1000 agree with nothing after them, while 6144 is 3072 + 3 *
    // 1024, so the old run goes on. A last page cannot confirm, because its position may be a cut.
    const Case cases[] = {
        {"a well-formed stream: the first page waits for the second, the last cuts",
         6000,
         {{2048, {L, L, L}}, {4096, {L, L}}, {5120, {L}}, {6000, {L, L}, false, true}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:4096/1024[3072,4096) 5:5120/1024[4096,5120) 6:6144/1024[5120,6000) 7:7168/1024[6144,6144)"},
        {"short and long blocks",
         100000,
         {{704, {S, S, L}}, {1280, {S}}, {1856, {L}}},
         "0r:0/0[0,0) 1:128/128[0,128) 2:704/576[128,704) 3:1280/576[704,1280) 4:1856/576[1280,1856)"},
        {"a stream cut from a longer one: frame 0 is where its first packet ends",
         100000,
         {{100000, {L, L, L}}, {101024, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072)"},
        {"samples trimmed off the beginning: frames before 0 are dropped",
         100000,
         {{1000, {L, L, L}}, {2024, {L}}},
         "0r:-1048/0[0,0) 1:-24/1024[0,0) 2:1000/1024[0,1000) 3:2024/1024[1000,2024)"},
        {"one page that is the link's first and last: from frame 0, cut at its position",
         200,
         {{200, {S, S, S}, false, true}},
         "0r:0/0[0,0) 1:128/128[0,128) 2:256/128[128,200)"},
        {"one page of a stream cut from a longer one",
         256,
         {{5000, {S, S, S}, false, true}},
         "0r:0/0[0,0) 1:128/128[0,128) 2:256/128[128,256)"},
        {"a gap: the packets after it wait for two positions that agree",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {6144, {L, L}, true}, {7168, {L}}, {8192, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4r:5120/0[5120,5120) 5:6144/1024[5120,6144) 6:7168/1024[6144,7168) 7:8192/1024[7168,8192)"},
        {"a wrong granule position inside a run is ignored",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {999999, {L}}, {1000, {L}}, {6144, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:4096/1024[3072,4096) 5:5120/1024[4096,5120) 6:6144/1024[5120,6144)"},
        {"positions that jump ahead without a gap, confirmed by the next page: the packets follow them",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {10000, {L}}, {11024, {L}}, {12048, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:10000/1024[8976,10000) 5:11024/1024[10000,11024) 6:12048/1024[11024,12048)"},
        {"positions that jump back without a gap, confirmed: frames behind what was placed are dropped",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {2048, {L}}, {3072, {L}}, {4096, {L}}, {5120, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:2048/1024[3072,3072) 5:3072/1024[3072,3072) 6:4096/1024[3072,4096) 7:5120/1024[4096,5120)"},
        {"a jump that the stream's last page follows is not confirmed: the run goes on to the end",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {9000, {L}}, {9500, {L, L}, false, true}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:4096/1024[3072,4096) 5:5120/1024[4096,5120) 6:6144/1024[5120,6144)"},
        {"a wrong first granule position: the next two agreeing ones place the run",
         100000,
         {{999999, {L, L, L}}, {3072, {L}}, {4096, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) 4:4096/1024[3072,4096)"},
        {"pages without a granule position wait for the next that has one",
         100000,
         {{-1, {L, L}}, {-1, {L}}, {3072, {L}}, {4096, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) 4:4096/1024[3072,4096)"},
        {"positions that run back after a gap: frames behind what was placed are dropped",
         100000,
         {{2048, {L, L, L}},
          {3072, {L}},
          {4096, {L}},
          {2048, {L, L}, true},
          {3072, {L}},
          {5120, {L, L}, true},
          {6144, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) 4:4096/1024[3072,4096) "
         "5r:1024/0[4096,4096) 6:2048/1024[4096,4096) 7:3072/1024[4096,4096) "
         "8r:4096/0[4096,4096) 9:5120/1024[4096,5120) 10:6144/1024[5120,6144)"},
        {"a gap before a position is confirmed: each page that waited keeps its own",
         100000,
         {{2048, {L, L, L}}, {9000, {L}}, {20000, {L, L}, true}, {21024, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:9000/1024[7976,9000) "
         "4r:18976/0[18976,18976) 5:20000/1024[18976,20000) 6:21024/1024[20000,21024)"},
        {"positions that move back from the second page on: the first keeps its own",
         100000,
         {{2048, {L, L, L}}, {2672, {L}}, {3696, {L}}, {4720, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:2672/1024[2048,2672) "
         "4:3696/1024[2672,3696) 5:4720/1024[3696,4720)"},
        {"what waited with no position is lost at a gap, and after the last page with none before it",
         100000,
         {{2048, {L, L, L}}, {3072, {L}}, {-1, {L, L}, true}, {9000, {L, L}, true, true}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) 4x 5x 6x 7x"},
        {"the last page after a confirmed run is placed after it and cut",
         4500,
         {{2048, {L, L, L}}, {3072, {L}}, {4500, {L, L}, false, true}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,3072) "
         "4:4096/1024[3072,4096) 5:5120/1024[4096,4500)"},
        {"the last page right after one candidate: the candidate places the run",
         100000,
         {{2048, {L, L, L}}, {2600, {L, L}, false, true}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,2600) 4:4096/1024[3072,3072)"},
        {"nothing is placed at or past the link's length",
         2500,
         {{2048, {L, L, L}}, {3072, {L}}, {4096, {L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048) 3:3072/1024[2048,2500) 4:4096/1024[3072,3072)"},
        {"the data ends before a position is confirmed: the candidate places what waited",
         100000,
         {{2048, {L, L, L}}},
         "0r:0/0[0,0) 1:1024/1024[0,1024) 2:2048/1024[1024,2048)"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Place(c.length, c.pages), c.want) << "case " << i << ": " << c.name;
    }
}

// A run that finds no confirmation for too many pages is placed by its
// candidate, or lost without one, instead of waiting on.
TEST(PacketPlacement, WaitingEndsAfterTooManyPages) {
    // One page more than the limit, none with a position, so there is no candidate to place them
    // by.
    std::vector<Page> pages;
    for (int i = 0; i <= kdreader::PacketPlacer::kMaxWaitingPages; ++i) pages.push_back({-1, {L}});
    const std::string lost = Place(100000, pages);
    EXPECT_EQ(lost.substr(0, 5), "0x 1x") << lost;
    // Each placed packet is written with a colon, so finding none means that every packet was
    // lost.
    EXPECT_EQ(lost.find(':'), std::string::npos) << lost;

    // Now the first page has a position, and the limit's number of pages without one follows,
    // which again makes one more than the limit.
    pages.assign(1, {5000, {L, L}});
    for (int i = 0; i < kdreader::PacketPlacer::kMaxWaitingPages; ++i) pages.push_back({-1, {L}});
    const std::string placed = Place(100000, pages);
    // Only the start is compared, as the full text grows with the limit. The stated 5000 is more
    // than the 1024 frames completed so far, so frame 0 is where the first packet ends and the
    // second ends at 1024, not 5000.
    EXPECT_EQ(placed.substr(0, 26), "0r:0/0[0,0) 1:1024/1024[0,") << placed;
}

// The state saved between two pages and restored gives what the placer
// that went on gives.
TEST(PacketPlacement, RestoredStateGoesOnAlike) {
    // The positions agree up to the save: 3072 + 576 + 576 = 4224.
    const std::vector<Page> before = {{2048, {L, L, L}}, {3072, {L}}, {4224, {S, L}}};
    // The first page states 5120 where the run would reach 4224 + 1024 = 5248, so the restored
    // placer has to know where the run stood. A gap and a cut last page follow.
    const std::vector<Page> after = {{5120, {L}}, {7000, {L, L}, true}, {8024, {L}}, {9000, {L, L}, false, true}};
    kdreader::PacketPlacer whole;
    whole.Start(9000);
    std::vector<kdreader::PlacedPacket> scratch, wholeOut, resumedOut;
    Feed(whole, before, scratch);
    // The state is taken only at a point where the placer reports itself settled.
    ASSERT_TRUE(whole.Settled());
    const kdreader::PacketPlacer::State saved = whole.state();
    Feed(whole, after, wholeOut);
    kdreader::PacketPlacer resumed;
    // Restore stands in for Start, so the link's length must come from the saved state, as must
    // the sequence numbers: six packets went before, and the output has to go on from 6.
    resumed.Restore(saved);
    Feed(resumed, after, resumedOut);
    EXPECT_EQ(Describe(resumedOut), Describe(wholeOut));
}

}  // namespace
