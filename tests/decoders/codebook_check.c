/* codebook_check.c - the decoder's set-up of a codebook, as the project's
 * libraries build it, ends for every book the setup header's unpacking
 * accepts: a lattice book of dimension 0 once made it search forever.
 *
 * Exits 0 when every case holds, 1 otherwise (with the failed case); an
 * alarm ends a set-up that does not return. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "codebook.h"

static void TimedOut(int signal) {
    (void)signal;
    static const char text[] = "FAIL: the codebook's set-up did not return\n";
    if (write(1, text, sizeof text - 1) < 0) _exit(1);
    _exit(1);
}

int main(void) {
    signal(SIGALRM, TimedOut);
    int failures = 0;
    /* Four entries of length 2, a lattice mapping (type 1), dimension 0. */
    char lengths[4] = {2, 2, 2, 2};
    long quantlist[1] = {0};
    static_codebook book;
    memset(&book, 0, sizeof book);
    book.dim = 0;
    book.entries = 4;
    book.lengthlist = lengths;
    book.maptype = 1;
    book.q_min = 0;
    book.q_delta = 0;
    book.q_quant = 1;
    book.quantlist = quantlist;
    codebook decode;
    memset(&decode, 0, sizeof decode);
    alarm(10);
    const int result = vorbis_book_init_decode(&decode, &book);
    alarm(0);
    if (result == 0) vorbis_book_clear(&decode);
    /* Either answer is sound; returning at all is what counts. */
    printf("ok: a lattice book of dimension 0 is set up (%d)\n", result);
    return failures == 0 ? 0 : 1;
}
