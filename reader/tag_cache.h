// tag_cache.h - the comments of the open file, collected for tag queries.
#ifndef KD_READER_TAG_CACHE_H
#define KD_READER_TAG_CACHE_H

#include <cstdint>

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdreader {

// Collected lazily on the first tag query after an open and emptied by
// every Close. The named text tags join this record with the tag queries;
// until then QueryValue answers E_NOTIMPL.
struct TagCache {
    int32_t extraTagCount = -1;  // -1: not collected yet for this file
    ExtraTag* extraTags = nullptr;
    int32_t extraTagCursor = 0;

    void Empty() {
        extraTagCount = -1;
        extraTagCursor = 0;
        delete[] extraTags;
        extraTags = nullptr;
    }
};

}  // namespace kdreader

#endif
