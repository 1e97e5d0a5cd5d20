/* pagein_check.c - ogg_stream_pagein, as the project's libraries link it,
 * refuses a page whose lengths disagree with its lacing values and leaves
 * the stream state as it was; consistent pages still go in.
 *
 * Exits 0 when every case holds, 1 otherwise (with the failed case). */
#include <ogg/ogg.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void Expect(int ok, const char* what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

int main(void) {
    /* A page of one packet of 100 bytes. */
    ogg_stream_state out;
    ogg_stream_init(&out, 7);
    unsigned char data[100];
    memset(data, 0x5A, sizeof data);
    ogg_packet packet = {data, 100, 1, 0, 0, 0};
    ogg_stream_packetin(&out, &packet);
    ogg_page page;
    Expect(ogg_stream_flush(&out, &page) != 0, "the encoder side makes a page");
    unsigned char header[282] = {0}, body[400] = {0};
    memcpy(header, page.header, (size_t)page.header_len);
    memcpy(body, page.body, (size_t)page.body_len);
    const long header_len = page.header_len, body_len = page.body_len;
    ogg_stream_clear(&out);

    struct Case {
        const char* what;
        long header_len, body_len;
        int lacing_index; /* a lacing value to change, or -1 */
        unsigned char lacing_value;
    } cases[] = {
        {"a body shorter than its lacing values", header_len, body_len - 1, -1, 0},
        {"a body longer than its lacing values", header_len, body_len + 50, -1, 0},
        {"a negative body length", header_len, -4, -1, 0},
        {"a header shorter than its segment table", header_len - 1, body_len, -1, 0},
        {"a header longer than its segment table", header_len + 1, body_len, -1, 0},
        {"a header shorter than the fixed fields", 20, body_len, -1, 0},
        {"lacing values that add up to more than the body", header_len, body_len, 0, 200},
    };
    ogg_stream_state in;
    ogg_stream_init(&in, 7);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        unsigned char h[282];
        memcpy(h, header, sizeof h);
        if (cases[i].lacing_index >= 0) h[27 + cases[i].lacing_index] = cases[i].lacing_value;
        ogg_page bad = {h, cases[i].header_len, body, cases[i].body_len};
        const long before_fill = in.body_fill, before_lacing = in.lacing_fill;
        Expect(ogg_stream_pagein(&in, &bad) == -1, cases[i].what);
        Expect(in.body_fill == before_fill && in.lacing_fill == before_lacing, "the state is left as it was");
    }
    /* The page as it was made goes in, and gives back its packet. */
    ogg_page good = {header, header_len, body, body_len};
    Expect(ogg_stream_pagein(&in, &good) == 0, "a consistent page goes in");
    ogg_packet got;
    Expect(ogg_stream_packetout(&in, &got) == 1 && got.bytes == 100, "its packet comes out");
    ogg_stream_clear(&in);
    if (failures == 0) printf("ogg_stream_pagein refuses every inconsistent page\n");
    return failures == 0 ? 0 : 1;
}
