// tags.cpp - "kdogg tags [--json] FILE...": album, artist and title, then
// every other comment as name and value, in file order.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "platform/unicode.h"

namespace kdogg {
namespace {

// Prints the tags of each file named on the command line, as plain text or as one JSON object per
// line. For each reader, RunTags obtains the exchange interface, fetches three text items through
// QueryText, collects the extra entries through QueryEntries, and prints once all queries are
// done, so a failed text query leaves no partial record. Both query helpers start from zeroed
// structures whose size field is filled in.
ValueRequest Request() {
    ValueRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    return request;
}

// The buffer starts out null with a size of 0, which suits a size query; a caller that wants data
// sets the buffer afterwards.
ValueReply Reply(uint32_t item, uint32_t valueType) {
    ValueReply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.size = sizeof reply;
    reply.item = item;
    reply.valueType = valueType;
    return reply;
}

// A text item as UTF-8, asked as a host asks: its size, then its data.
bool QueryText(IKDClientServerExchange2* exchange, uint32_t item, std::string& out) {
    ValueRequest request = Request();
    ValueReply reply = Reply(item, KD_VALUE_TYPE_WIDE_TEXT);
    if (exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE) != S_OK) return false;
    // The size is in bytes, so it is divided into units: with two-byte units, 10 bytes give 5
    // units plus 1. The extra zero unit ends the text even if the data fills the reported size
    // without a terminator.
    kdplatform::WideString text(reply.bufferSize / sizeof(KDWCHAR) + 1, KDTEXT('\0'));
    // The same reply goes into the second call, so bufferSize still holds what the size query left
    // there.
    reply.buffer = text.data();
    if (exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, 0) != S_OK) return false;
    // Cuts the string at its first zero unit; otherwise the terminator and the spare unit would be
    // encoded into the result.
    text.resize(kdplatform::WideLength(text.c_str()));
    out = kdplatform::EncodeUtf8Lenient(text.data(), text.size());
    return true;
}

// Every extra entry: item 4096 for the first, then 4097 until S_FALSE; the
// data of each comes from item 165, the entry at the cursor.
std::vector<std::pair<std::string, std::string>> QueryEntries(IKDClientServerExchange2* exchange) {
    std::vector<std::pair<std::string, std::string>> entries;
    ValueRequest request = Request();
    // The first pass asks for the first entry and later passes for the next one, so the order of
    // calls decides which entry is read. Any result but S_OK ends the list and keeps the entries
    // collected so far.
    for (uint32_t item = KD_ITEM_EXTRA_TAG_FIRST;; item = KD_ITEM_EXTRA_TAG_NEXT) {
        ValueReply reply = Reply(item, 0);
        if (exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE) != S_OK) break;
        ExtraTag entry;
        // The reply is rebuilt because the data comes from a different item, with its own value
        // type and a fixed-size structure as the buffer.
        reply = Reply(KD_ITEM_EXTRA_TAG_CURRENT, KD_VALUE_TYPE_EXTRA_TAG);
        reply.buffer = &entry;
        reply.bufferSize = sizeof entry;
        if (exchange->QueryValue(KD_GUID_TagQueryGroup, KD_ITEM_EXTRA_TAG_CURRENT, &request, &reply, 0) != S_OK) break;
        // strnlen stops at the end of the array, so a name or value that fills its field without a
        // terminator is still copied within bounds.
        entries.emplace_back(std::string(entry.name, strnlen(entry.name, sizeof entry.name)),
                             std::string(entry.value, strnlen(entry.value, sizeof entry.value)));
    }
    return entries;
}

int RunTags(Context& context) {
    const bool json = context.args.Has("json");
    const bool several = context.args.Operands().size() > 1;
    // The callback returns an error text, or an empty string for success. Each return spells out
    // std::string because the lambda's return type is deduced and they must agree.
    return ForEachFile(context, json, [json, several](const std::string& path, IKDBasicAudioReaderW* reader) {
        hostkit::Ref<IKDClientServerExchange2> exchange;
        if (reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out()) != S_OK)
            return std::string("the reader answers no tag queries");
        std::string album, artist, title;
        if (!QueryText(exchange.Get(), KD_ITEM_ALBUM, album) || !QueryText(exchange.Get(), KD_ITEM_ARTIST, artist) ||
            !QueryText(exchange.Get(), KD_ITEM_TITLE, title))
            return std::string("the tag query failed");
        auto entries = QueryEntries(exchange.Get());
        if (json) {
            std::printf("{\"file\": %s, \"album\": %s, \"artist\": %s, \"title\": %s, \"extra\": [",
                        JsonString(path).c_str(), JsonString(album).c_str(), JsonString(artist).c_str(),
                        JsonString(title).c_str());
            // The separator goes before every entry except the first; with no entries the array is
            // printed as [].
            for (std::size_t i = 0; i < entries.size(); ++i)
                std::printf("%s{\"name\": %s, \"value\": %s}", i ? ", " : "", JsonString(entries[i].first).c_str(),
                            JsonString(entries[i].second).c_str());
            std::printf("]}\n");
            return std::string();
        }
        // What the file holds goes to a terminal: its control characters
        // are shown, not obeyed.
        if (several) std::printf("File:    %s\n", Printable(path).c_str());
        std::printf("Album:   %s\nArtist:  %s\nTitle:   %s\n", Printable(album).c_str(), Printable(artist).c_str(),
                    Printable(title).c_str());
        for (const auto& [name, value] : entries)
            std::printf("%s=%s\n", Printable(name).c_str(), Printable(value).c_str());
        return std::string();
    });
}

}  // namespace

// At least one operand and no upper limit, so ParseArguments answers a bare "tags" with "no file
// given". The null value name makes json a flag: "--json=1" is refused, and RunTags tests its
// presence with Has.
const Command kTagsCommand = {
    {"tags",
     "[--json] FILE...",
     "Shows each file's album, artist and title, then every other comment as NAME=value, in file order.",
     {{"json", 0, nullptr, "one JSON object per file, one per line, each with its file name"}},
     1,
     -1},
    RunTags,
    true};

}  // namespace kdogg
