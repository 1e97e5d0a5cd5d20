// tag_query_test.cpp - QueryValue through the reader's second interface:
// the named text tags, the extra-tag cursor, the answers' exact bytes and
// the order of the checks.
#include <gtest/gtest.h>

#include "tag_test_util.h"

namespace {

using kdtest::Entry;

// Writes Vorbis comments into a fresh file, opens it with a new reader and checks what the second
// interface answers about them. OpenWith sets up the shared reader and exchange, which the tests
// then query through the kdtest helpers, mostly one table row at a time. Named tags are answered
// as wide text, the others as entries reached through a cursor that belongs to the open file. The
// tests on closed and chained files make readers of their own, since OpenWith covers just the
// plain case.
class TagQueryTest : public ::testing::Test {
protected:
    // Opens a new reader on a file with these comments.
    void OpenWith(const std::vector<std::string>& comments) {
        // The running number gives each call its own file, so a test can go through many comment
        // sets without writing over a file that an earlier reader had open. path_ keeps the latest
        // one for tests that open it again.
        path_ = kdtest::FileWithComments(dir_, "f" + std::to_string(files_++) + ".ogg", comments);
        reader_ = kdtest::NewReader();
        // ASSERT_EQ returns from this helper only, not from the calling test, which goes on with
        // the exchange of the previous call, or with none.
        ASSERT_EQ(reader_->OpenW(kdtest::Wide(path_).c_str(), 0, 0, 0), S_OK);
        exchange_ = kdtest::ExchangeOf(reader_.Get());
    }
    WideString Text(uint32_t item) {
        HRESULT hr;
        // The text comes back with its terminator, so expected values must end in a NUL as well.
        WideString text = kdtest::QueryText(exchange_.Get(), item, &hr);
        EXPECT_EQ(hr, S_OK) << "item " << item;
        return text;
    }

    // Members are destroyed in reverse order: the exchange and the reader are released before the
    // directory is removed.
    kdtest::TempDir dir_;
    int files_ = 0;
    std::string path_;
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
    hostkit::Ref<IKDClientServerExchange2> exchange_;
};

TEST_F(TagQueryTest, NamedTags) {
    // Holds 249 characters; with the 6 of "TITLE=" the comment is 255 bytes long, the longest that
    // is kept. One more byte drops the whole comment instead of cutting it short, as the 256-byte
    // row shows.
    const std::string k255(255 - 6, 'x');  // "TITLE=" + 249 bytes = 255
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        WideString album, artist, title;  // without terminator
    } cases[] = {
        {"all three", {"ALBUM=Al", "ARTIST=Ar", "TITLE=Ti"}, W("Al"), W("Ar"), W("Ti")},
        {"none", {"GENRE=Rock"}, W(""), W(""), W("")},
        {"no comments at all", {}, W(""), W(""), W("")},
        {"the last one wins", {"ARTIST=First", "ARTIST=Second"}, W(""), W("Second"), W("")},
        {"case of the name", {"artist=X", "Artist=Y", "tItLe=T"}, W(""), W("Y"), W("T")},
        {"UTF-8 values", {"TITLE=Grüße, 日本 \xF0\x9F\x8E\xB5"}, W(""), W(""), W("Grüße, 日本 \U0001F3B5")},
        {"invalid UTF-8 becomes U+FFFD",
         {"ALBUM=a\xFF"
          "b\xC3"},
         W("a\uFFFDb\uFFFD"),
         W(""),
         W("")},
        {"empty value", {"ARTIST="}, W(""), W(""), W("")},
        {"255 bytes: kept", {"TITLE=" + k255.substr(0, 249)}, W(""), W(""), WideString(249, W('x'))},
        {"256 bytes: dropped", {"TITLE=" + std::string(250, 'x')}, W(""), W(""), W("")},
        {"picture left out", {"METADATA_BLOCK_PICTURE=AAAA", "metadata_block_picture=BBBB"}, W(""), W(""), W("")},
        {"a name alone is no tag", {"ARTIST", "ALBUM =x"}, W(""), W(""), W("")},
        {"a stored NUL ends the text",
         {std::string("TITLE=ab\0cd", 11), std::string("ARTIST\0=x", 9)},
         W(""),
         W(""),
         W("ab")},
    };
    // Each row asks for all three named tags, so a row also shows that a comment does not leak
    // into a tag it does not name. A missing tag is expected as a lone terminator with S_OK, not
    // as an error.
    for (const Case& c : cases) {
        OpenWith(c.comments);
        EXPECT_EQ(Text(KD_ITEM_ALBUM), c.album + W('\0')) << c.name;
        EXPECT_EQ(Text(KD_ITEM_ARTIST), c.artist + W('\0')) << c.name;
        EXPECT_EQ(Text(KD_ITEM_TITLE), c.title + W('\0')) << c.name;
    }
}

TEST_F(TagQueryTest, TextAnswersExactBytes) {
    OpenWith({"ARTIST=Ab"});
    uint32_t size = 0;
    HRESULT hr;
    WideString text = kdtest::QueryText(exchange_.Get(), KD_ITEM_ARTIST, &hr, &size);
    EXPECT_EQ(hr, S_OK);
    // The size is in bytes and counts the terminator: three 2-byte code units make 6.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(text, WideString(W("Ab\0"), 3));
    // A missing tag: 2 bytes, a single NUL code unit.
    text = kdtest::QueryText(exchange_.Get(), KD_ITEM_TITLE, &hr, &size);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(text, WideString(1, W('\0')));
}

// "Abc" with its terminator takes 4 code units, or 8 bytes. That is why a 7-byte buffer is refused
// and an 8-byte one accepted in the rows below.
TEST_F(TagQueryTest, TextItemRefusals) {
    OpenWith({"ARTIST=Abc"});
    unsigned char buffer[64];
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t replyItem;
        uint32_t valueType;
        void* buffer;
        uint32_t bufferSize;
        HRESULT want;
    } cases[] = {
        {"item not repeated", KD_QUERY_FLAG_SIZE, KD_ITEM_TITLE, 7, nullptr, 0, E_INVALIDARG},
        {"tag-entry type", KD_QUERY_FLAG_SIZE, KD_ITEM_ARTIST, 17, nullptr, 0, E_INVALIDARG},
        {"buffer too small", 0, KD_ITEM_ARTIST, 7, buffer, 7, E_INVALIDARG},
        {"no buffer", 0, KD_ITEM_ARTIST, 7, nullptr, 64, E_INVALIDARG},
        {"exactly enough", 0, KD_ITEM_ARTIST, 7, buffer, 8, S_OK},
        {"other flags make a data query", 0x20000000, KD_ITEM_ARTIST, 7, buffer, 64, S_OK},
    };
    for (const Case& c : cases) {
        // The fill pattern makes stray writes visible, both on a refusal and past the end of an
        // accepted answer. It is renewed for each row because an accepted answer overwrites it.
        std::memset(buffer, 0xEE, sizeof buffer);
        kdtest::Answer a =
            kdtest::Query(exchange_.Get(), KD_ITEM_ARTIST, c.flags, [&](GUID&, ValueRequest*&, ValueReply*& reply) {
                // Overrides the reply fields that the row is about; the request record keeps what
                // Query puts there.
                reply->item = c.replyItem;
                reply->valueType = c.valueType;
                reply->buffer = c.buffer;
                reply->bufferSize = c.bufferSize;
            });
        EXPECT_EQ(a.hr, c.want) << c.name;
        if (c.want != S_OK) {
            // This check matters for the row with the short buffer: a refusal must not leave a
            // truncated text behind.
            EXPECT_EQ(buffer[0], 0xEE) << c.name << ": written on refusal";
        } else {
            // Compares 8 bytes, so the terminator is checked together with the three letters.
            EXPECT_EQ(std::memcmp(buffer, W("Abc"), 8), 0) << c.name;
            // The first byte after the answer must be untouched, even when the buffer has room for
            // more.
            EXPECT_EQ(buffer[8], 0xEE) << c.name;
        }
    }
}

// The same 255-byte limit applies to the whole comment, with name and "=" included: "A=" and 253
// bytes make 255 and are kept, "B=" and 254 make 256 and are dropped. A comment splits at its
// first "=", so "EQ=a=b" has the value "a=b".
TEST_F(TagQueryTest, ExtraTagsInFileOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::vector<Entry> want;
    } cases[] = {
        {"two", {"GENRE=Rock", "DATE=2001"}, {{"GENRE", "Rock"}, {"DATE", "2001"}}},
        {"named tags are not extra", {"ARTIST=a", "ALBUM=b", "TITLE=c"}, {}},
        {"none at all", {}, {}},
        {"case kept, duplicates kept", {"Genre=a", "GENRE=b", "x=1"}, {{"Genre", "a"}, {"GENRE", "b"}, {"x", "1"}}},
        {"empty name and value", {"=v", "k="}, {{"", "v"}, {"k", ""}}},
        {"value holds '='", {"EQ=a=b"}, {{"EQ", "a=b"}}},
        {"non-ASCII bytes as stored", {"CAFÉ=naïve \xFF"}, {{"CAFÉ", "naïve \xFF"}}},
        {"picture and unusable comments dropped",
         {"METADATA_BLOCK_PICTURE=AAAA", "noequals", "A=" + std::string(253, 'v'), "B=" + std::string(254, 'v'),
          "C=ok"},
         {{"A", std::string(253, 'v')}, {"C", "ok"}}},
        {"255-byte name with nothing after", {std::string(254, 'n') + "="}, {{std::string(254, 'n'), ""}}},
        {"256-byte comment dropped", {std::string(255, 'n') + "="}, {}},
        {"256-byte TITLE is no entry either", {"TITLE=" + std::string(250, 'x')}, {}},
        // A stored NUL ends the comment: nothing hides behind a terminator.
        {"NUL in the value", {std::string("K=ab\0cd", 7), "L=1"}, {{"K", "ab"}, {"L", "1"}}},
        {"NUL in the name leaves no '='", {std::string("N\0M=v", 5), std::string("ARTIST\0x=v", 10)}, {}},
    };
    for (const Case& c : cases) {
        OpenWith(c.comments);
        // Comparing whole vectors checks the order and the number of entries as well as their
        // contents, so a dropped duplicate or an additional entry fails too.
        EXPECT_EQ(kdtest::AllEntries(exchange_.Get()), c.want) << c.name;
    }
}

TEST_F(TagQueryTest, CursorMoves) {
    // ARTIST is a named tag, so the list behind the cursor has two entries: GENRE at 0 and DATE at
    // 1.
    OpenWith({"GENRE=Rock", "DATE=2001", "ARTIST=x"});
    Entry e;
    // 4097 before any 4096: the cursor starts at 0 and is advanced first.
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_NEXT, &e), S_OK);
    // The step from 0 to 1 comes before the answer, so GENRE is skipped. A host that wants the
    // first entry has to begin with KD_ITEM_EXTRA_TAG_FIRST.
    EXPECT_EQ(e, (Entry{"DATE", "2001"}));
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_FIRST, &e), S_OK);
    EXPECT_EQ(e, (Entry{"GENRE", "Rock"}));
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_NEXT, &e), S_OK);
    EXPECT_EQ(e, (Entry{"DATE", "2001"}));
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_CURRENT, &e), S_OK);
    EXPECT_EQ(e, (Entry{"DATE", "2001"})) << "165 repeats the entry at the cursor";
    // Stepping past the last entry answers S_FALSE, and the cursor stays off the list: the repeat
    // query below finds nothing either, until KD_ITEM_EXTRA_TAG_FIRST puts it back to 0.
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_NEXT, &e), S_FALSE);
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_CURRENT, &e), S_FALSE);
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_FIRST, &e), S_OK);
    EXPECT_EQ(e, (Entry{"GENRE", "Rock"}));
    // Data queries move the cursor too: every 4097 is a step.
    unsigned char buffer[512];
    // Sends a query without the size flag and with a buffer large enough for one entry, and
    // returns just the result code; the answer is left in the buffer.
    auto data = [&](uint32_t item) {
        return kdtest::Query(exchange_.Get(), item, 0,
                             [&](GUID&, ValueRequest*&, ValueReply*& reply) {
                                 reply->buffer = buffer;
                                 reply->bufferSize = sizeof buffer;
                             })
            .hr;
    };
    // The cursor was put back to GENRE above, so the first step reaches DATE and the second runs
    // off the list.
    EXPECT_EQ(data(KD_ITEM_EXTRA_TAG_NEXT), S_OK);
    // The entry's name stands at the start of the buffer as NUL-terminated 8-bit text, unlike the
    // wide text of the named tags.
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "DATE");
    EXPECT_EQ(data(KD_ITEM_EXTRA_TAG_NEXT), S_FALSE);
}

// An entry has a fixed size of 512 bytes, and a buffer must hold all of it, however short the name
// and value are: 511 bytes are refused for "GENRE=Rock" too.
TEST_F(TagQueryTest, EntryDataNeedsAWholeEntry) {
    OpenWith({"GENRE=Rock"});
    unsigned char buffer[512];
    struct Case {
        const char* name;
        void* buffer;
        uint32_t size;
        HRESULT want;
    } cases[] = {
        {"no buffer", nullptr, 512, E_INVALIDARG},
        {"511 bytes", buffer, 511, E_INVALIDARG},
        {"512 bytes", buffer, 512, S_OK},
    };
    for (const Case& c : cases) {
        std::memset(buffer, 0xEE, sizeof buffer);
        kdtest::Answer a =
            kdtest::Query(exchange_.Get(), KD_ITEM_EXTRA_TAG_FIRST, 0, [&](GUID&, ValueRequest*&, ValueReply*& reply) {
                reply->buffer = c.buffer;
                reply->bufferSize = c.size;
            });
        EXPECT_EQ(a.hr, c.want) << c.name;
        // On success the first byte is the "G" of the name; on a refusal the fill must still be
        // there.
        EXPECT_EQ(buffer[0], c.want == S_OK ? 'G' : 0xEE) << c.name;
    }
}

// Rows combine several errors to show which check comes first. An unknown item or group gives
// E_NOTIMPL even with null records, a null record comes before a wrong size, and the closed file
// is reported last, when the request is otherwise valid.
TEST_F(TagQueryTest, ChecksInOrder) {
    kdtest::TempDir dir;
    // With no file open, a query that passes the other checks ends in E_FAIL, so a row expecting
    // another code proves that its check runs before that one.
    auto closed = kdtest::NewReader();  // no file open
    auto exchange = kdtest::ExchangeOf(closed.Get());
    const GUID otherGroup = {0x108E7231, 0x85B4, 0x4AFE, {0xAB, 0x80, 0x9C, 0xD3, 0x49, 0x24, 0x02, 0x8D}};
    struct Case {
        const char* name;
        uint32_t item;
        bool wrongGroup, nullRequest, nullReply, badRequestSize, badReplySize;
        HRESULT want;
    } cases[] = {
        {"item 166, null records", 166, false, true, true, false, false, E_NOTIMPL},
        {"item 4098, null records", 4098, false, true, true, false, false, E_NOTIMPL},
        {"item 161", 161, false, false, false, false, false, E_NOTIMPL},
        {"other group, null records", 162, true, true, true, false, false, E_NOTIMPL},
        {"null request", 163, false, true, false, false, false, E_POINTER},
        {"null reply, bad request size", 4096, false, false, true, true, false, E_POINTER},
        {"bad request size", 164, false, false, false, true, false, E_INVALIDARG},
        {"bad reply size", 165, false, false, false, false, true, E_INVALIDARG},
        {"no file open", 4097, false, false, false, false, false, E_FAIL},
        {"no file open, text item", 162, false, false, false, false, false, E_FAIL},
    };
    for (const Case& c : cases) {
        kdtest::Answer a = kdtest::Query(exchange.Get(), c.item, KD_QUERY_FLAG_SIZE,
                                         [&](GUID& group, ValueRequest*& request, ValueReply*& reply) {
                                             if (c.wrongGroup) group = otherGroup;
                                             // The sizes are changed before the pointers are
                                             // cleared; the other way round, a row that sets both
                                             // for one record would write through null.
                                             if (c.badRequestSize) request->size = 31;
                                             if (c.badReplySize) reply->size = 33;
                                             if (c.nullRequest) request = nullptr;
                                             if (c.nullReply) reply = nullptr;
                                         });
        EXPECT_EQ(a.hr, c.want) << c.name;
    }
}

TEST_F(TagQueryTest, CloseEmptiesTheCacheAndTheNextFileIsCollectedAnew) {
    OpenWith({"ARTIST=One", "GENRE=a", "DATE=b"});
    Entry e;
    EXPECT_EQ(Text(KD_ITEM_ARTIST), WideString(W("One\0"), 4));
    // Moves the cursor off 0, so that the query after the next open can show that it was reset.
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_NEXT, &e), S_OK);
    ASSERT_EQ(reader_->Close(), S_OK);
    // The exchange interface outlives the closed file but has nothing to answer from, not even the
    // text it gave a moment ago.
    EXPECT_EQ(kdtest::Query(exchange_.Get(), KD_ITEM_ARTIST, KD_QUERY_FLAG_SIZE).hr, E_FAIL);

    // Holds a single extra tag: a cursor left at 1 would be past the end and answer S_FALSE
    // instead of MOOD.
    std::string other = kdtest::FileWithComments(dir_, "other.ogg", {"ARTIST=Two", "MOOD=calm"});
    ASSERT_EQ(reader_->OpenW(kdtest::Wide(other).c_str(), 0, 0, 0), S_OK);
    EXPECT_EQ(Text(KD_ITEM_ARTIST), WideString(W("Two\0"), 4));
    // The cursor starts over as well.
    EXPECT_EQ(kdtest::QueryEntry(exchange_.Get(), KD_ITEM_EXTRA_TAG_CURRENT, &e), S_OK);
    EXPECT_EQ(e, (Entry{"MOOD", "calm"}));
    // OpenW over an open file empties the cache as well.
    ASSERT_EQ(reader_->OpenW(kdtest::Wide(path_).c_str(), 0, 0, 0), S_OK);
    // No Close came before this open, so an answer of "Two" would be a leftover from the other
    // file.
    EXPECT_EQ(Text(KD_ITEM_ARTIST), WideString(W("One\0"), 4));
    EXPECT_EQ(kdtest::AllEntries(exchange_.Get()), (std::vector<Entry>{{"GENRE", "a"}, {"DATE", "b"}}));
}

TEST_F(TagQueryTest, ChainedFileAnswersTheFirstLinksComments) {
    oggsynth::Link first, second;
    // Short links let one read get past the first: at 44100 Hz in 16-bit stereo, 0.3 seconds are
    // 13230 frames or 52920 bytes, well below the 200000 read further down.
    first.seconds = second.seconds = 0.3;
    first.signal = second.signal = oggsynth::Signal::Noise;
    first.comments = {"TITLE=First", "TRACK=1"};
    second.comments = {"TITLE=Second", "TRACK=2"};
    std::string path = dir_.Ogg("chain.ogg", {first, second});
    auto reader = kdtest::NewReader();
    ASSERT_EQ(reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0), S_OK);
    auto exchange = kdtest::ExchangeOf(reader.Get());
    EXPECT_EQ(kdtest::QueryText(exchange.Get(), KD_ITEM_TITLE), WideString(W("First\0"), 6));
    // Reading into the second link changes nothing.
    std::vector<char> pcm(200000);
    ASSERT_EQ(reader->Read(0, pcm.data(), static_cast<int32_t>(pcm.size())), S_OK);
    // TITLE is a named tag and so no entry; a switch to the second link would show up as "2" here.
    EXPECT_EQ(kdtest::AllEntries(exchange.Get()), (std::vector<Entry>{{"TRACK", "1"}}));
}

}  // namespace
