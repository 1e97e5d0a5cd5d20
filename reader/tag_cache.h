// tag_cache.h - the comments of the open file, collected for tag queries.
//
// Collected lazily on the first tag query after an open and emptied by
// every Close, so each file is collected anew.
#ifndef KD_READER_TAG_CACHE_H
#define KD_READER_TAG_CACHE_H

#include <vorbis/codec.h>

#include <cstdint>

#include "framework/strings/kd_string.h"
#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdreader {

struct TagCache {
    // Number of collected extra tags; -1 while the comments have not been
    // collected for this file.
    int32_t extraTagCount = -1;
    // Exactly extraTagCount entries, or null; owned.
    ExtraTag* extraTags = nullptr;
    // Enumeration index of the extra-tag items.
    int32_t extraTagCursor = 0;
    // The three named tags. Declared in this order so that destruction
    // releases title, then artist, then album.
    KdOSAL::KdString album;
    KdOSAL::KdString artist;
    KdOSAL::KdString title;

    TagCache() = default;
    TagCache(const TagCache&) = delete;
    TagCache& operator=(const TagCache&) = delete;
    ~TagCache() { delete[] extraTags; }

    // Back to the state of a newly opened file.
    void Empty();

    // Collects `comments` unless that has been done for this file or the
    // record holds no comment. Returns false when storage for the entries
    // cannot be had; the comments of this file are then not collected
    // again, no extra tag is answered, and the named tags keep what was
    // collected before the failure.
    bool Collect(const vorbis_comment& comments);
};

}  // namespace kdreader

#endif
