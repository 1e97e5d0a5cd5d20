// tag_queries.cpp - QueryValue: album, artist and title as wide text, and
// every other Vorbis comment as a raw name/value entry through a cursor.
#include <cstdint>
#include <cstring>
#include <new>

#include "reader/ogg_reader.h"
#include "reader/tag_cache.h"

namespace kdreader {
namespace {

constexpr uint32_t kRecordSize = 32;
// A comment, or its name, of this many bytes or more does not fit an entry.
constexpr int kMaxCommentBytes = 256;

bool IsTextItem(uint32_t item) { return item >= KD_ITEM_ALBUM && item <= KD_ITEM_TITLE; }

bool IsTagEntryItem(uint32_t item) {
    return item == KD_ITEM_EXTRA_TAG_CURRENT || item == KD_ITEM_EXTRA_TAG_FIRST || item == KD_ITEM_EXTRA_TAG_NEXT;
}

// Field names compare without regard to ASCII case, as the comment format
// says.
bool NameIs(const char* name, std::size_t length, const char* field) {
    std::size_t fieldLength = std::strlen(field);
    if (length != fieldLength) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != field[i]) return false;
    }
    return true;
}

// Frees the scratch entries however collection ends.
struct Scratch {
    ExtraTag* entries = nullptr;
    ~Scratch() { delete[] entries; }
};

}  // namespace

void TagCache::Empty() {
    extraTagCount = -1;
    extraTagCursor = 0;
    album.Clear();
    artist.Clear();
    title.Clear();
    delete[] extraTags;
    extraTags = nullptr;
}

bool TagCache::Collect(const vorbis_comment& comments) {
    if (extraTagCount != -1 || comments.comments <= 0 || comments.user_comments == nullptr) return true;
    extraTagCount = 0;
    try {
        Scratch scratch;
        scratch.entries = new (std::nothrow) ExtraTag[comments.comments]();
        if (scratch.entries == nullptr) return false;
        for (int i = 0; i < comments.comments; ++i) {
            const char* text = comments.user_comments[i];
            const int length = comments.comment_lengths != nullptr ? comments.comment_lengths[i] : 0;
            if (text == nullptr || length <= 0 || length >= kMaxCommentBytes) continue;
            // A comment is text: one that holds a NUL (a damaged file) ends
            // there, as the host reads its entry and as the named tags
            // decode, so that no bytes hide behind an entry's terminator.
            const std::size_t textLength = strnlen(text, static_cast<std::size_t>(length));
            const char* equals = static_cast<const char*>(std::memchr(text, '=', textLength));
            if (equals == nullptr) continue;
            const std::size_t nameLength = static_cast<std::size_t>(equals - text);
            const char* value = equals + 1;
            const std::size_t valueLength = textLength - nameLength - 1;
            if (NameIs(text, nameLength, "METADATA_BLOCK_PICTURE")) continue;  // no cover art
            // The decoder stores every comment NUL-terminated, so the value
            // ends where the text does. The last comment of a name wins.
            if (NameIs(text, nameLength, "ARTIST")) {
                artist = KdOSAL::KdString(value, KdOSAL::kUtf8);
            } else if (NameIs(text, nameLength, "ALBUM")) {
                album = KdOSAL::KdString(value, KdOSAL::kUtf8);
            } else if (NameIs(text, nameLength, "TITLE")) {
                title = KdOSAL::KdString(value, KdOSAL::kUtf8);
            } else {
                ExtraTag& entry = scratch.entries[extraTagCount++];
                std::memcpy(entry.name, text, nameLength);
                std::memcpy(entry.value, value, valueLength);
            }
        }
        if (extraTagCount > 0) {
            ExtraTag* entries = new (std::nothrow) ExtraTag[extraTagCount];
            if (entries == nullptr) {
                extraTagCount = 0;
                return false;
            }
            std::memcpy(entries, scratch.entries, sizeof(ExtraTag) * static_cast<std::size_t>(extraTagCount));
            extraTags = entries;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A named tag's text could not be stored.
        extraTagCount = 0;
        return false;
    }
}

HRESULT COGGReader::QueryValue(REFGUID group, uint32_t item, ValueRequest* request, ValueReply* reply, uint32_t flags) {
    if (group != KD_GUID_TagQueryGroup || !(IsTextItem(item) || IsTagEntryItem(item))) return E_NOTIMPL;
    if (request == nullptr || reply == nullptr) return E_POINTER;
    if (request->size != kRecordSize || reply->size != kRecordSize) return E_INVALIDARG;
    if (!IsOpen()) return E_FAIL;
    if (!tags.Collect(comments)) return E_OUTOFMEMORY;
    const bool sizeQuery = flags == KD_QUERY_FLAG_SIZE;

    if (IsTextItem(item)) {
        const KdOSAL::KdString text = item == KD_ITEM_ALBUM    ? tags.album
                                      : item == KD_ITEM_ARTIST ? tags.artist
                                                               : tags.title;
        if (reply->item != item || reply->valueType != KD_VALUE_TYPE_WIDE_TEXT) return E_INVALIDARG;
        const uint32_t size = (static_cast<uint32_t>(text.Length()) + 1) * sizeof(KDWCHAR);
        if (sizeQuery) {
            reply->bufferSize = size;
            return S_OK;
        }
        if (reply->bufferSize < size || reply->buffer == nullptr) return E_INVALIDARG;
        std::memcpy(reply->buffer, static_cast<const KDWCHAR*>(text), size);
        return S_OK;
    }

    if (item == KD_ITEM_EXTRA_TAG_FIRST)
        tags.extraTagCursor = 0;
    else if (item == KD_ITEM_EXTRA_TAG_NEXT && tags.extraTagCursor < INT32_MAX)
        ++tags.extraTagCursor;
    if (tags.extraTagCursor >= tags.extraTagCount) return S_FALSE;
    if (sizeQuery) {
        reply->valueType = KD_VALUE_TYPE_EXTRA_TAG;
        reply->bufferSize = sizeof(ExtraTag);
        return S_OK;
    }
    // Copying a whole entry into a missing or smaller buffer would write
    // over the host's memory.
    if (reply->buffer == nullptr || reply->bufferSize < sizeof(ExtraTag)) return E_INVALIDARG;
    std::memcpy(reply->buffer, &tags.extraTags[tags.extraTagCursor], sizeof(ExtraTag));
    return S_OK;
}

}  // namespace kdreader
