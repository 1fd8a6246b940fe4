/* The least a CHM reader must do to show a book's contents: open the archive with CHMLib,
 * enumerate every entry, and read the sitemap (the first entry whose name ends in ".hhc") into
 * memory. The floor that `quillon-cli info` is measured against, as a whole process.
 *
 *     chm_floor BOOK.chm [SITEMAP]
 *
 * Books compiled by chmcmd hide their first directory chunk from CHMLib's enumeration, and the
 * sitemap may be in it: SITEMAP ("/big.hhc") is then resolved by name instead. */

#include <chm_lib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct listing {
    unsigned long entries;
    struct chmUnitInfo contents;
    int found;
};

static int on_entry(struct chmFile *archive, struct chmUnitInfo *unit, void *context) {
    struct listing *listing = context;
    size_t length = strlen(unit->path);
    (void)archive;
    ++listing->entries;
    if (!listing->found && length > 4 && strcmp(unit->path + length - 4, ".hhc") == 0) {
        listing->contents = *unit;
        listing->found = 1;
    }
    return CHM_ENUMERATOR_CONTINUE;
}

int main(int argc, char **argv) {
    struct chmFile *archive;
    struct listing listing;
    unsigned char *text;
    LONGINT64 read = 0;

    if (argc != 2 && argc != 3) {
        fputs("usage: chm_floor BOOK.chm [SITEMAP]\n", stderr);
        return 2;
    }
    archive = chm_open(argv[1]);
    if (!archive) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 3;
    }
    memset(&listing, 0, sizeof listing);
    chm_enumerate(archive, CHM_ENUMERATE_ALL, on_entry, &listing);
    if (!listing.found && argc == 3 &&
        chm_resolve_object(archive, argv[2], &listing.contents) == CHM_RESOLVE_SUCCESS)
        listing.found = 1;
    if (listing.found) {
        text = malloc((size_t)listing.contents.length + 1);
        if (!text) {
            chm_close(archive);
            return 1;
        }
        read = chm_retrieve_object(archive, &listing.contents, text, 0,
                                   (LONGINT64)listing.contents.length);
        text[read > 0 ? read : 0] = 0;
        free(text);
    }
    printf("entries\t%lu\ncontents\t%s\nbytes\t%lld\n", listing.entries,
           listing.found ? listing.contents.path : "-", (long long)read);
    chm_close(archive);
    return 0;
}
