// tag_test_util.h - putting tag queries to a reader as a host does.
#ifndef KD_TESTS_TAGS_TAG_TEST_UTIL_H
#define KD_TESTS_TAGS_TAG_TEST_UTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "support/module_under_test.h"
#include "support/temp_dir.h"

namespace kdtest {

struct Answer {
    HRESULT hr = E_FAIL;
    ValueReply reply{};
};

// One QueryValue call with well-formed records; `prepare` may spoil them.
template <typename Prepare>
Answer Query(IKDClientServerExchange2* exchange, uint32_t item, uint32_t flags, Prepare prepare) {
    ValueRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = 32;
    Answer answer;
    std::memset(&answer.reply, 0, sizeof answer.reply);
    answer.reply.size = 32;
    answer.reply.item = item;
    answer.reply.valueType = (item >= 162 && item <= 164) ? KD_VALUE_TYPE_WIDE_TEXT : 0;
    ValueRequest* r = &request;
    ValueReply* a = &answer.reply;
    GUID group = KD_GUID_TagQueryGroup;
    prepare(group, r, a);
    answer.hr = exchange->QueryValue(group, item, r, a, flags);
    return answer;
}

inline Answer Query(IKDClientServerExchange2* exchange, uint32_t item, uint32_t flags) {
    return Query(exchange, item, flags, [](GUID&, ValueRequest*&, ValueReply*&) {});
}

// The size query and then the data query of a text item; the UTF-16 text
// with its terminator as the reader wrote it, or an empty vector.
inline WideString QueryText(IKDClientServerExchange2* exchange, uint32_t item, HRESULT* hr = nullptr,
                            uint32_t* size = nullptr) {
    Answer sized = Query(exchange, item, KD_QUERY_FLAG_SIZE);
    if (hr) *hr = sized.hr;
    if (sized.hr != S_OK) return {};
    if (size) *size = sized.reply.bufferSize;
    std::vector<unsigned char> buffer(sized.reply.bufferSize + 16, 0xEE);
    Answer data = Query(exchange, item, 0, [&](GUID&, ValueRequest*&, ValueReply*& reply) {
        reply->buffer = buffer.data();
        reply->bufferSize = sized.reply.bufferSize;
    });
    if (hr) *hr = data.hr;
    WideString text(sized.reply.bufferSize / 2, W('\0'));
    std::memcpy(text.data(), buffer.data(), sized.reply.bufferSize);
    // Nothing written beyond the announced size.
    for (std::size_t i = sized.reply.bufferSize; i < buffer.size(); ++i)
        if (buffer[i] != 0xEE) ADD_FAILURE() << "byte " << i << " written beyond the size";
    return text;
}

struct Entry {
    std::string name, value;
    bool operator==(const Entry& o) const { return name == o.name && value == o.value; }
};

// One tag-entry item with its size and data query. Returns the result and
// the entry (checked for terminators and zero padding).
inline HRESULT QueryEntry(IKDClientServerExchange2* exchange, uint32_t item, Entry* entry) {
    Answer sized = Query(exchange, item, KD_QUERY_FLAG_SIZE);
    if (sized.hr != S_OK) return sized.hr;
    EXPECT_EQ(sized.reply.valueType, 17u);
    EXPECT_EQ(sized.reply.bufferSize, 512u);
    // The data query repeats the entry at the cursor (item 165), as a host
    // that asked 4096 or 4097 for the size then fetches it.
    unsigned char buffer[600];
    std::memset(buffer, 0xEE, sizeof buffer);
    Answer data = Query(exchange, KD_ITEM_EXTRA_TAG_CURRENT, 0, [&](GUID&, ValueRequest*&, ValueReply*& reply) {
        reply->buffer = buffer;
        reply->bufferSize = 512;
    });
    if (data.hr != S_OK) return data.hr;
    for (int i = 512; i < 600; ++i) EXPECT_EQ(buffer[i], 0xEE) << "written beyond the entry";
    const char* name = reinterpret_cast<const char*>(buffer);
    const char* value = reinterpret_cast<const char*>(buffer + 256);
    std::size_t nameLength = strnlen(name, 256), valueLength = strnlen(value, 256);
    EXPECT_LT(nameLength, 256u);
    EXPECT_LT(valueLength, 255u);
    for (std::size_t i = nameLength; i < 256; ++i) EXPECT_EQ(buffer[i], 0) << "name padding at " << i;
    for (std::size_t i = valueLength; i < 256; ++i) EXPECT_EQ(buffer[256 + i], 0) << "value padding at " << i;
    entry->name.assign(name, nameLength);
    entry->value.assign(value, valueLength);
    return S_OK;
}

// Every extra entry from 4096 on, until S_FALSE.
inline std::vector<Entry> AllEntries(IKDClientServerExchange2* exchange) {
    std::vector<Entry> entries;
    Entry entry;
    for (uint32_t item = KD_ITEM_EXTRA_TAG_FIRST; QueryEntry(exchange, item, &entry) == S_OK;
         item = KD_ITEM_EXTRA_TAG_NEXT)
        entries.push_back(entry);
    return entries;
}

// A short file with the given raw comments.
inline std::string FileWithComments(const TempDir& dir, const std::string& name,
                                    const std::vector<std::string>& comments) {
    oggsynth::Link link;
    link.seconds = 0.2;
    link.comments = comments;
    return dir.Ogg(name, {link});
}

}  // namespace kdtest

#endif
