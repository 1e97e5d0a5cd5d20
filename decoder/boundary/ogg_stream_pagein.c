/* ogg_stream_pagein.c - pages reach libogg's stream state only when their
 * lengths agree with their own header.
 *
 * libogg's ogg_stream_pagein trusts a page's header_len and body_len. When
 * the lacing values in the header add up to more than the body holds, the
 * stream state hands out more packet bytes than it took in, and the next
 * page makes libogg move memory with a negative length. libvorbisfile can
 * hand on such a page (one whose pointers lead into a sync buffer that has
 * moved since), and so can any damaged caller. The build links every
 * caller's ogg_stream_pagein to this check (-Wl,--wrap=ogg_stream_pagein),
 * which refuses an inconsistent page as libogg refuses a page of another
 * stream: -1, and the stream state left as it was. */
#include <ogg/ogg.h>

int __real_ogg_stream_pagein(ogg_stream_state* os, ogg_page* og);
int __wrap_ogg_stream_pagein(ogg_stream_state* os, ogg_page* og);

/* The 27 fixed bytes, one lacing value per segment, and a body exactly as
 * long as the lacing values say. */
static int PageIsConsistent(const ogg_page* og) {
    if (og == NULL || og->header == NULL || og->header_len < 27 || og->body_len < 0) return 0;
    const int segments = og->header[26];
    if (og->header_len != 27 + segments) return 0;
    long lacing = 0;
    for (int i = 0; i < segments; ++i) lacing += og->header[27 + i];
    if (og->body_len != lacing) return 0;
    return og->body != NULL || og->body_len == 0;
}

int __wrap_ogg_stream_pagein(ogg_stream_state* os, ogg_page* og) {
    if (!PageIsConsistent(og)) return -1;
    return __real_ogg_stream_pagein(os, og);
}
