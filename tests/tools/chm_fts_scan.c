/* An independent reading of a book's full-text index through CHMLib alone, to check the program's
 * search against: it walks every leaf of "/$FIftiMain" from the first one in word order (no tree
 * descent by comparison), matches words as bytes, and prints the URL of every topic listed for
 * them, sorted, one a line.
 *
 *     chm_fts_scan BOOK HEXBYTES [prefix]   topics of the word (or of every word starting so)
 *     chm_fts_scan BOOK --words             every word as hexadecimal bytes, in stored order
 *
 * Exit status: 0 done (also when nothing matched), 1 usage, 2 the book or its index unreadable.
 */
#include <chm_lib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The open book and the four objects each lookup reads, resolved once in main before any call to
   Collect. */
static struct chmFile* g_file;
static struct chmUnitInfo g_main, g_topics, g_urltbl, g_urlstr;

/* Succeeds only when the whole range lies inside the unit and CHMLib returns every byte; testing
   size against length - offset avoids overflowing offset + size. */
static int Get(struct chmUnitInfo* unit, uint64_t offset, unsigned char* out, uint64_t size) {
    if (offset >= unit->length || size > unit->length - offset)
        return 0;
    return chm_retrieve_object(g_file, unit, out, (LONGUINT64)offset, (LONGINT64)size) ==
           (LONGINT64)size;
}

/* Folds n bytes from the last down to the first, so bytes 34 12 give 0x1234. */
static uint32_t Le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

/* Bit reader over one location block, most significant bit first. */
struct Bits {
    const unsigned char* data;
    size_t size, byte;
    int bit; /* 7..0 */
};

/* Gives the current bit and moves to the next byte's bit 7 after bit 0; returns 0 past the block's
   end. */
static int NextBit(struct Bits* b, int* out) {
    if (b->byte >= b->size)
        return 0;
    *out = (b->data[b->byte] >> b->bit) & 1;
    if (--b->bit < 0) {
        b->bit = 7;
        ++b->byte;
    }
    return 1;
}

/* A run of k one-bits ended by a zero sets the width n: root when k is 0, else root + k - 1, with
   2^n added to the n bits read; e.g. root 2, bits 1 0 1 1: k 1, n 2, value 3 + 4 = 7. */
static int Scaled(struct Bits* b, int root, uint64_t* value) {
    int k = 0, bit;
    for (;;) {
        if (!NextBit(b, &bit))
            return 0;
        if (!bit)
            break;
        if (++k > 64)
            return 0;
    }
    const int n = k == 0 ? root : root + k - 1;
    if (n > 63)
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (!NextBit(b, &bit))
            return 0;
        v = v << 1 | (uint64_t)bit;
    }
    *value = k == 0 ? v : v + ((uint64_t)1 << n);
    return 1;
}

/* Seven bits a byte, lowest group first, until a byte with its top bit clear, e.g. 0x96 0x01 gives
   22 + 128 = 150; returns 0 if the bytes end first. */
static int VarInt(const unsigned char* p, size_t size, size_t* pos, uint32_t* out) {
    uint32_t v = 0;
    for (int shift = 0; *pos < size; shift += 7) {
        const unsigned char c = p[(*pos)++];
        if (shift < 32)
            v |= (uint32_t)(c & 0x7F) << shift;
        if (!(c & 0x80)) {
            *out = v;
            return 1;
        }
    }
    return 0;
}

static char** g_urls;
static size_t g_count, g_room;

/* Skips a URL already held, found by linear search; the array doubles from 64 slots. */
static void AddUrl(const char* url) {
    for (size_t i = 0; i < g_count; ++i)
        if (strcmp(g_urls[i], url) == 0)
            return;
    if (g_count == g_room) {
        g_room = g_room ? g_room * 2 : 64;
        g_urls = realloc(g_urls, g_room * sizeof *g_urls);
        if (!g_urls)
            exit(2);
    }
    g_urls[g_count++] = strdup(url);
}

/* For each of count records it adds the topic delta, reads that topic's 16-byte #TOPICS record,
   follows the offset at its byte 8 to a 12-byte #URLTBL record, and reads the URL 8 bytes past
   that record's byte-8 offset in #URLSTR. A failed read, or a failed topic or count decode, ends
   the loop but still returns 1; 0 only when the block can't be read. */
static int Collect(unsigned char header[64], uint32_t count, uint32_t offset, uint32_t length) {
    unsigned char* block = malloc(length ? length : 1);
    if (!block || !Get(&g_main, offset, block, length)) {
        free(block);
        return 0;
    }
    struct Bits b = {block, length, 0, 7};
    uint64_t topic = 0;
    for (uint32_t r = 0; r < count; ++r) {
        /* Every record starts on a byte boundary, so the rest of a partly read byte is skipped. */
        if (b.bit != 7) {
            b.bit = 7;
            ++b.byte;
        }
        uint64_t delta, codes, skip;
        if (!Scaled(&b, header[0x1F], &delta))
            break;
        /* Deltas accumulate: 3, 0, 5 give topics 3, 3, 8. */
        topic += delta;
        unsigned char rec[16], tbl[12], url[1025];
        if (!Get(&g_topics, topic * 16, rec, 16) || !Get(&g_urltbl, Le(rec + 8, 4), tbl, 12))
            break;
        const uint64_t at = (uint64_t)Le(tbl + 8, 4) + 8;
        /* At most 1024 bytes; the extra zeroed byte of url ends the text even when all of them are
           filled. */
        uint64_t n = at < g_urlstr.length ? g_urlstr.length - at : 0;
        if (n > 1024)
            n = 1024;
        memset(url, 0, sizeof url);
        if (n == 0 || !Get(&g_urlstr, at, url, n))
            break;
        if (url[0])
            AddUrl((const char*)url);
        /* The values after the topic are decoded only to move past them. */
        if (!Scaled(&b, header[0x21], &codes))
            break;
        for (uint64_t c = 0; c < codes; ++c)
            if (!Scaled(&b, header[0x23], &skip))
                break;
    }
    free(block);
    return 1;
}

static int Compare(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 1;
    const int listWords = strcmp(argv[2], "--words") == 0;
    const int prefix = argc > 3 && strcmp(argv[3], "prefix") == 0;
    unsigned char query[256];
    size_t queryLength = 0;
    if (!listWords) {
        const char* hex = argv[2];
        /* Two hex digits per byte, at most 256 bytes; an odd length is a usage error. */
        if (strlen(hex) % 2 || strlen(hex) / 2 > sizeof query)
            return 1;
        for (; *hex; hex += 2) {
            unsigned v;
            if (sscanf(hex, "%2x", &v) != 1)
                return 1;
            query[queryLength++] = (unsigned char)v;
        }
    }
    g_file = chm_open(argv[1]);
    if (!g_file || chm_resolve_object(g_file, "/$FIftiMain", &g_main) != CHM_RESOLVE_SUCCESS ||
        chm_resolve_object(g_file, "/#TOPICS", &g_topics) != CHM_RESOLVE_SUCCESS ||
        chm_resolve_object(g_file, "/#URLTBL", &g_urltbl) != CHM_RESOLVE_SUCCESS ||
        chm_resolve_object(g_file, "/#URLSTR", &g_urlstr) != CHM_RESOLVE_SUCCESS)
        return 2;
    /* The 50 bytes cover every header field read here, the last being the 4 bytes at 0x2E. */
    unsigned char header[64] = {0};
    if (!Get(&g_main, 0, header, 50))
        return 2;
    const uint32_t nodeLength = Le(header + 0x2E, 4);
    const unsigned depth = Le(header + 0x18, 2);
    /* 8 bytes cover the leaf header read below; depth 1 means the root is already a leaf. */
    if (nodeLength < 8 || nodeLength > g_main.length || depth == 0 || depth > 64)
        return 2;
    unsigned char* node = malloc(nodeLength);
    if (!node)
        return 2;

    /* The first leaf: the first child of every index node down from the root. */
    uint32_t at = Le(header + 0x14, 4);
    /* In an index node the first entry's length l sits at byte 2 and the child offset follows its
       l - 1 bytes from byte 4, so l 3 puts it at 6. */
    for (unsigned level = 1; level < depth; ++level) {
        if (!Get(&g_main, at, node, nodeLength) || nodeLength < 4)
            return 2;
        const unsigned l = node[2];
        if (l == 0 || 4 + (size_t)l + 4 > nodeLength)
            return 2;
        at = Le(node + 2 + 2 + (l - 1), 4);
    }

    unsigned char word[512];
    size_t wordLength = 0;
    /* Capping the leaves at the number of nodes that fit in the object stops a cycle of next
       offsets; next 0 ends the chain. */
    for (uint64_t leaves = 0; at != 0 && leaves <= g_main.length / nodeLength; ++leaves) {
        if (!Get(&g_main, at, node, nodeLength))
            return 2;
        const uint32_t next = Le(node, 4);
        const uint32_t freeBytes = Le(node + 6, 2);
        if (freeBytes > nodeLength - 8)
            return 2;
        const size_t end = nodeLength - freeBytes;
        size_t pos = 8;
        while (pos < end) {
            if (end - pos < 2)
                return 2;
            /* Front-coded: keep p bytes of the previous word and append l - 1 new ones, e.g.
               "apple", p 3, "ly" give "apply"; p at most 255 plus at most 254 bytes stay within
               word. */
            const unsigned l = node[pos], p = node[pos + 1];
            if (l == 0 || p > wordLength || end - pos - 2 < l - 1u)
                return 2;
            memcpy(word + p, node + pos + 2, l - 1);
            wordLength = p + l - 1;
            pos += 2 + (l - 1);
            uint32_t count, length;
            if (pos >= end)
                return 2;
            const int context = node[pos++];
            if (!VarInt(node, end, &pos, &count) || end - pos < 6)
                return 2;
            const uint32_t offset = Le(node + pos, 4);
            pos += 6;
            if (!VarInt(node, end, &pos, &length))
                return 2;
            if (listWords) {
                for (size_t i = 0; i < wordLength; ++i)
                    printf("%02x", word[i]);
                printf("\t%d\t%u\n", context, count);
                continue;
            }
            /* Bytes are compared exactly, so case is not folded; prefix mode only needs the word
               to begin with the query. */
            const int match = prefix ? wordLength >= queryLength &&
                                           memcmp(word, query, queryLength) == 0
                                     : wordLength == queryLength &&
                                           memcmp(word, query, queryLength) == 0;
            if (match)
                Collect(header, count, offset, length);
        }
        at = next;
    }
    /* Sorting with strcmp makes the output independent of the order the leaves were walked. */
    if (g_count > 0)
        qsort(g_urls, g_count, sizeof *g_urls, Compare);
    for (size_t i = 0; i < g_count; ++i) {
        puts(g_urls[i]);
        free(g_urls[i]);
    }
    free(g_urls);
    free(node);
    chm_close(g_file);
    return 0;
}
