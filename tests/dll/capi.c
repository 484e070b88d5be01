/* The library's C interface as a C program sees it: this file includes only
 * tsylib.h and links only libtsylib.so, with the flags its pkg-config file
 * gives.
 *
 *     capi WORKDIR JPEG BMP TEXT [TIFF]
 *
 * Checks every status and error text of the interface, then writes PDFs into
 * WORKDIR for the test that runs it to judge with the standard tools:
 *   plain.pdf, buffer.pdf      one document written and read in 1000-byte pieces
 *   lin.pdf, lin-buffer.pdf    the same, linearised
 *   mixed.pdf                  the input files and the same bytes from memory
 *   pages.pdf                  pages of our own
 *   cstrings.pdf               a page and a text passed as C strings (length 0)
 *   thread-1.pdf ...           four handles converting at once
 * and prints "pages N" for mixed.pdf. Exits 0 when every check held, 1 and
 * the failed checks otherwise. */
#include "tsylib.h"

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                                                                   \
    do {                                                                                                              \
        if (!(cond)) {                                                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                                  \
            ++failures;                                                                                               \
        }                                                                                                             \
    } while (0)

#define CHECK_STATUS(call, expected)                                                                                  \
    do {                                                                                                              \
        const int32_t status_ = (call);                                                                               \
        if (status_ != (expected)) {                                                                                  \
            fprintf(stderr, "%s:%d: %s gave %d, not %d\n", __FILE__, __LINE__, #call, (int)status_, (int)(expected)); \
            ++failures;                                                                                               \
        }                                                                                                             \
    } while (0)

static const char* workdir;

static const char* at(const char* name) {
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", workdir, name);
    return path;
}

/* The handle's error text, which reading clears. */
static const char* errorOf(int32_t h) {
    static char text[512];
    memset(text, 'x', sizeof text);
    if (getInfoText(h, "ERROR", text, (int32_t)sizeof text) != 0)
        return "(getInfoText failed)";
    return text;
}

#define CHECK_ERROR(h, expected)                                                                                      \
    do {                                                                                                              \
        const char* text_ = errorOf(h);                                                                               \
        if (strcmp(text_, (expected)) != 0) {                                                                         \
            fprintf(stderr, "%s:%d: error text \"%s\", not \"%s\"\n", __FILE__, __LINE__, text_, (expected));         \
            ++failures;                                                                                               \
        }                                                                                                             \
    } while (0)

static int32_t pageCount(int32_t h) {
    int32_t count = -1;
    CHECK_STATUS(getPageCount(h, &count), 0);
    return count;
}

typedef struct {
    char* data;
    int32_t size;
} Bytes;

static Bytes readAll(const char* path) {
    Bytes b = {NULL, 0};
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    fseek(f, 0, SEEK_END);
    b.size = (int32_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    b.data = malloc(b.size > 0 ? (size_t)b.size : 1);
    if (!b.data || fread(b.data, 1, (size_t)b.size, f) != (size_t)b.size) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    fclose(f);
    return b;
}

static void writeAll(const char* path, const char* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(2);
    }
}

static const char text[] = "The first line of a text\nand its second line\n";

/* ---------------------------------------------------------------------------
 * Handles, texts and counts */

static void handles(void) {
    char buffer[64];
    const int32_t first = createHandle();
    CHECK(first == 1);
    const int32_t second = createHandle();
    CHECK(second == 2);
    CHECK_STATUS(releaseHandle(first), 0);
    const int32_t third = createHandle();
    CHECK(third == 3);
    /* A released number, and numbers never issued. */
    CHECK_STATUS(releaseHandle(first), 3000);
    CHECK_STATUS(getPageCount(first, &(int32_t){0}), 3000);
    CHECK_STATUS(setParameter(first, "bookmark", "true"), 3000);
    CHECK_STATUS(releaseHandle(0), 3000);
    CHECK_STATUS(releaseHandle(-7), 3000);
    CHECK_STATUS(releaseHandle(1000), 3000);
    CHECK_STATUS(getInfoText(0, "ERROR", buffer, (int32_t)sizeof buffer), 3000);

    CHECK(pageCount(second) == 0);
    CHECK_STATUS(getPageCount(second, NULL), 3000);
    CHECK_ERROR(second, "Invalid NULL pointer");

    CHECK_STATUS(getInfoText(second, "version_number", buffer, 64), 0);
    CHECK(strcmp(buffer, "3.0.1") == 0);
    CHECK_STATUS(getInfoText(second, "VERSION_DATE", buffer, 64), 0);
    CHECK(strcmp(buffer, "April 4, 2005") == 0);
    CHECK_STATUS(getInfoText(second, "colour", buffer, 64), 0);
    CHECK(strcmp(buffer, "?") == 0);
    /* Cut to length - 1 and a NUL; nothing beyond length is touched. */
    memset(buffer, '#', sizeof buffer);
    CHECK_STATUS(getInfoText(second, "VERSION_DATE", buffer, 4), 0);
    CHECK(memcmp(buffer, "Apr\0#", 5) == 0);
    memset(buffer, '#', sizeof buffer);
    CHECK_STATUS(getInfoText(second, "VERSION_DATE", buffer, 1), 0);
    CHECK(memcmp(buffer, "\0#", 2) == 0);
    memset(buffer, '#', sizeof buffer);
    CHECK_STATUS(getInfoText(second, "VERSION_DATE", buffer, 0), 3000);
    CHECK_STATUS(getInfoText(second, "VERSION_DATE", buffer, -1), 3000);
    CHECK(buffer[0] == '#');
    CHECK_ERROR(second, "Invalid buffer length");
    CHECK_STATUS(getInfoText(second, NULL, buffer, 64), 3000);
    CHECK_ERROR(second, "Invalid NULL pointer");
    CHECK_STATUS(getInfoText(second, "ERROR", NULL, 64), 3000);
    CHECK_ERROR(second, "Invalid NULL pointer");

    /* An error text stays until it is read, once; a later success keeps it,
     * a call on another (or no) handle does not touch it. */
    CHECK_STATUS(setInfo(second, "Title", NULL), 3000);
    CHECK_STATUS(setInfo(third, "Title", "fine"), 0);
    CHECK_STATUS(releaseHandle(first), 3000);
    CHECK_STATUS(setParameter(second, "bookmark", "true"), 0);
    CHECK_ERROR(second, "Invalid NULL pointer");
    CHECK_ERROR(second, "");
    CHECK_ERROR(third, "");

    CHECK_STATUS(releaseHandle(second), 0);
    CHECK_STATUS(releaseHandle(third), 0);
    CHECK_STATUS(releaseHandle(third), 3000);
}

/* ---------------------------------------------------------------------------
 * Parameters and Info */

static void parameters(void) {
    const int32_t h = createHandle();
    CHECK_STATUS(setParameter(h, NULL, "x"), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(setParameter(h, "bookmark", NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(setInfo(h, NULL, "x"), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    /* A value is checked by the call that applies it, not when it is set. */
    CHECK_STATUS(setParameter(h, "DefaultDpi", "  many  "), 0);
    CHECK_STATUS(convertBuffer(h, "text", "T", text, (int32_t)strlen(text)), 1000);
    CHECK_ERROR(h, "The DefaultDPI parameter must be greater than zero");
    CHECK(pageCount(h) == 0);
    CHECK_STATUS(setParameter(h, "defaultdpi", "  200  "), 0);
    CHECK_STATUS(setParameter(h, "bookmarkdisplay", "sideways"), 0);
    CHECK_STATUS(convertBuffer(h, "text", "T", text, (int32_t)strlen(text)), 1000);
    CHECK_ERROR(h, "Invalid value in BookmarkDisplay parameter");
    CHECK_STATUS(addPage(h, &(int32_t){0}, 612, 792), 1000);
    CHECK_STATUS(setParameter(h, "BookmarkDisplay", "open"), 0);
    CHECK_STATUS(convertBuffer(h, "text", "T", text, (int32_t)strlen(text)), 0);
    CHECK(pageCount(h) == 1);
    /* A name with a blank is a key of its own that nobody reads. */
    CHECK_STATUS(setParameter(h, " bookmarkdisplay", "sideways"), 0);
    CHECK_STATUS(convertBuffer(h, "text", "T", text, (int32_t)strlen(text)), 0);
    CHECK_STATUS(releaseHandle(h), 0);
}

/* ---------------------------------------------------------------------------
 * Conversion calls and their refusals */

static void conversions(const char* jpeg) {
    const int32_t h = createHandle();
    CHECK_STATUS(convertFile(h, NULL, jpeg, "t"), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertFile(h, "", NULL, "t"), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertFile(h, "jpeg", jpeg, NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertFile(h, "", jpeg, "t"), 3000);
    CHECK_ERROR(h, "No converter specified");
    CHECK_STATUS(convertFile(h, "jpg", jpeg, "t"), 3000);
    CHECK_ERROR(h, "Not a valid converter: jpg");
    CHECK_STATUS(convertFile(h, " jpeg", jpeg, "t"), 3000);
    CHECK_ERROR(h, "Not a valid converter:  jpeg");
    CHECK_STATUS(convertFile(h, "text", at("missing.txt"), "t"), 2001);
    {
        char expected[4200];
        snprintf(expected, sizeof expected, "Can not open file %s", at("missing.txt"));
        CHECK_ERROR(h, expected);
    }
    CHECK_STATUS(convertBuffer(h, "", "t", text, 5), 3000);
    CHECK_ERROR(h, "Not a valid converter: ");
    CHECK_STATUS(convertBuffer(h, "text", NULL, text, 5), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertBuffer(h, "text", "t", NULL, 5), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertBuffer(h, "text", "t", text, -1), 3000);
    CHECK_ERROR(h, "Invalid buffer length");
    CHECK_STATUS(convertBuffer(h, "jpeg", "t", "not a JPEG", 10), 2900);
    CHECK(strlen(errorOf(h)) > 0);
    CHECK(pageCount(h) == 0);
    /* Names in any letter case. */
    CHECK_STATUS(convertFile(h, "JPEG", jpeg, ""), 0);
    CHECK_STATUS(convertBuffer(h, "Text", "t", text, (int32_t)strlen(text)), 0);
    CHECK(pageCount(h) == 2);
    CHECK_STATUS(releaseHandle(h), 0);
}

/* The TIFF calls: their own refusals, and that they apply the TIFF
 * converter's parameters alone. */
static void tiffCalls(const char* tiff) {
    const int32_t h = createHandle();
    Bytes bytes = readAll(tiff);
    CHECK_STATUS(convertTiffFile(h, NULL, "t"), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertTiffFile(h, tiff, NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertTiffBuffer(h, NULL, bytes.data, bytes.size), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(convertTiffBuffer(h, "t", NULL, bytes.size), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    /* Length 0 reads a C string: TIFF data ends at the zero byte of its
     * header, too short for a TIFF. */
    CHECK_STATUS(convertTiffBuffer(h, "t", bytes.data, 0), 2800);
    CHECK(strlen(errorOf(h)) > 0);
    CHECK_STATUS(convertTiffBuffer(h, "t", bytes.data, -1), 3000);
    CHECK_ERROR(h, "Invalid buffer length");
    CHECK_STATUS(convertTiffFile(h, at("missing.tif"), "t"), 2001);
    CHECK(strlen(errorOf(h)) > 0);
    /* A header whose first directory lies past the end of the data (as in a
     * file still being written) loses page 1, and the input has no page. */
    CHECK_STATUS(convertTiffBuffer(h, "t", "II*\0garbage", 11), 1000);
    CHECK_ERROR(h, "No pages to convert");
    CHECK(pageCount(h) == 0);
    /* A value only the text converter refuses stops convertFile, not the
     * TIFF calls. */
    CHECK_STATUS(setParameter(h, "columns", "0"), 0);
    CHECK(convertFile(h, "tiff", tiff, "t") != 0);
    CHECK(strlen(errorOf(h)) > 0);
    CHECK_STATUS(convertTiffFile(h, tiff, "t"), 0);
    CHECK_STATUS(convertTiffBuffer(h, "t", bytes.data, bytes.size), 0);
    CHECK(pageCount(h) == 6);
    {
        int32_t page = 0;
        CHECK_STATUS(addPage(h, &page, 100, 100), 0);
        CHECK(page == 1);
        CHECK(pageCount(h) == 7);
    }
    CHECK_STATUS(releaseHandle(h), 0);
    free(bytes.data);
}

/* ---------------------------------------------------------------------------
 * Pages of our own */

static void pagePrimitives(void) {
    const int32_t h = createHandle();
    int32_t page = -1;
    char name[16];
    float width = -1.0f;

    CHECK_STATUS(addPage(h, NULL, 612, 792), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(addPage(h, &page, 0.5f, 792), 3000);
    CHECK_ERROR(h, "Specified page size is too small");
    CHECK_STATUS(addPage(h, &page, 612, NAN), 3000);
    CHECK_ERROR(h, "Specified page size is too small");
    CHECK_STATUS(addPage(h, &page, 612, INFINITY), 3000);
    CHECK_ERROR(h, "Specified page size is too large");
    CHECK(page == -1 && pageCount(h) == 0);
    CHECK_STATUS(addPage(h, &page, 1.0f, 1.0f), 0);
    CHECK(page == 1);
    CHECK_STATUS(addPage(h, &page, 612, 792), 0);
    CHECK(page == 2);

    CHECK_STATUS(useFont(h, 2, NULL, name, 16), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(useFont(h, 0, "Helvetica", name, 16), 3000);
    CHECK_ERROR(h, "invalid DLL page handle");
    CHECK_STATUS(useFont(h, 3, "Helvetica", name, 16), 3000);
    CHECK_ERROR(h, "invalid DLL page handle");
    memset(name, '#', sizeof name);
    CHECK_STATUS(useFont(h, 2, "Helvetica", name, 0), 3000);
    CHECK_ERROR(h, "Invalid buffer length");
    CHECK(name[0] == '#');
    CHECK_STATUS(useFont(h, 2, "Helvetica", name, 5), 0);
    CHECK(strcmp(name, "Helv") == 0);
    CHECK_STATUS(useFont(h, 2, "Helvetica WinAnsiEncoding", name, 16), 0);
    CHECK(strcmp(name, "Helv") == 0);
    CHECK_STATUS(useFont(h, 2, "helvetica", name, 16), 0);
    CHECK(strcmp(name, "") == 0);
    memset(name, '#', sizeof name);
    CHECK_STATUS(useFont(h, 2, "Times-Roman", name, 4), 0);
    CHECK(memcmp(name, "TiR\0#", 5) == 0);
    CHECK_STATUS(useFont(h, 2, "Courier", name, 16), 0);
    CHECK(strcmp(name, "Cour") == 0);

    /* The page test comes before the pointer test. */
    CHECK_STATUS(writePage(h, 9, NULL, 5), 3000);
    CHECK_ERROR(h, "invalid DLL page handle");
    CHECK_STATUS(writePage(h, 2, NULL, 5), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(writePage(h, 2, "BT ET", -5), 3000);
    CHECK_ERROR(h, "Invalid buffer length");
    {
        static const char first[] = "BT /Helv 24 Tf 72 700 Td (Replaced content) Tj ET";
        static const char second[] = "BT /Helv 24 Tf 72 700 Td (Hello from C) Tj /TiR 12 Tf 0 -40 Td (in Times) Tj ET";
        static const char third[] = "BT /Cour 12 Tf 72 600 Td (Never shown) Tj ET";
        CHECK_STATUS(writePage(h, 2, first, (int32_t)strlen(first)), 0);
        CHECK_STATUS(writePage(h, 2, second, (int32_t)strlen(second)), 0);
        /* A refused setting fails the call and leaves the page as it was. */
        CHECK_STATUS(setParameter(h, "compression", "perhaps"), 0);
        CHECK_STATUS(writePage(h, 2, third, (int32_t)strlen(third)), 2101);
        CHECK(strstr(errorOf(h), "compression") != NULL);
        CHECK_STATUS(setParameter(h, "compression", "true"), 0);
        CHECK_STATUS(addPage(h, &page, 300, 200), 0);
        CHECK(page == 3);
        CHECK_STATUS(useFont(h, 3, "Courier", name, 16), 0);
        CHECK_STATUS(writePage(h, 3, third + 0, (int32_t)strlen(third)), 0);
        {
            static const char compressed[] = "BT /Cour 12 Tf 20 100 Td (Compressed page) Tj ET";
            CHECK_STATUS(writePage(h, 3, compressed, (int32_t)strlen(compressed)), 0);
        }
    }

    CHECK_STATUS(getTextLength(h, "Courier", "abc", 10, &width), 0);
    CHECK(width == 18.0f);
    CHECK_STATUS(getTextLength(h, "Courier", "", 10, &width), 0);
    CHECK(width == 0.0f);
    CHECK_STATUS(getTextLength(h, "Helvetica WinAnsiEncoding", "i", 1000, &width), 0);
    CHECK(width == 222.0f);
    {
        /* Text is measured as it is drawn: UTF-8 and Windows-1252 as their
         * characters in the font's codes, "?" for those it lacks. */
        static const struct {
            const char* font;
            const char* text;
            float size, width;
        } measured[] = {
            {"Times-Roman WinAnsiEncoding", "\xC3\xA9\xE2\x82\xAC\xD0\x96", 10, 13.88f}, /* 444 + 500 + "?" 444 */
            {"Times-Roman WinAnsiEncoding", "\xE9\x80", 10, 9.44f},
            {"Helvetica WinAnsiEncoding", "\xC5\xBD\x9E", 1000, 1111},  /* Zcaron 611, zcaron 500 */
            {"Helvetica", "\xE9", 1000, 556},                            /* "?": no eacute of its own */
            {"Helvetica MacRomanEncoding", "caf\xC3\xA9", 1000, 1890},
            {"Symbol", "a\xC3\xA9", 1000, 631 + 444},
            /* A control character is "?" (556), not the bullet (350) WinAnsi
             * has at DEL's code; a tab is a blank (278). */
            {"Helvetica WinAnsiEncoding", "a\x7f" "b", 1000, 3 * 556},
            {"Helvetica WinAnsiEncoding", "a\x01\x1b\tb", 1000, 4 * 556 + 278},
        };
        for (size_t i = 0; i < sizeof measured / sizeof measured[0]; ++i) {
            CHECK_STATUS(getTextLength(h, measured[i].font, measured[i].text, measured[i].size, &width), 0);
            CHECK(fabsf(width - measured[i].width) < 0.005f);
        }
    }
    /* With a default encoding a font named alone takes it, in useFont and
     * getTextLength alike: the copyright sign is WinAnsi's (737), no "?"
     * (556). Symbol keeps its own encoding. */
    CHECK_STATUS(getTextLength(h, "Helvetica", "\xC2\xA9", 1000, &width), 0);
    CHECK(width == 556.0f);
    CHECK_STATUS(setParameter(h, "defaultencoding", "WinAnsiEncoding"), 0);
    CHECK_STATUS(getTextLength(h, "Helvetica", "\xC2\xA9", 1000, &width), 0);
    CHECK(width == 737.0f);
    CHECK_STATUS(getTextLength(h, "Symbol", "a", 1000, &width), 0);
    CHECK(width == 631.0f);
    CHECK_STATUS(useFont(h, 3, "Times-Roman", name, 16), 0);
    CHECK(strcmp(name, "TiRo") == 0);
    CHECK_STATUS(setParameter(h, "defaultencoding", ""), 0);
    CHECK_STATUS(getTextLength(h, "Symbol WinAnsiEncoding", "a", 1000, &width), 2400);
    CHECK_ERROR(h, "Font Symbol does not have the glyphs of WinAnsiEncoding (quotedbl not found in font Symbol)");
    width = 5.0f;
    CHECK_STATUS(getTextLength(h, "NoSuchFont", "abc", 10, &width), 2400);
    CHECK(strlen(errorOf(h)) > 0);
    CHECK(width == 5.0f);
    CHECK_STATUS(getTextLength(h, "", "abc", 10, &width), 2400);
    CHECK(strlen(errorOf(h)) > 0);
    CHECK_STATUS(getTextLength(h, "Courier", NULL, 10, &width), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(getTextLength(h, "Courier", "abc", 10, NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");

    CHECK(pageCount(h) == 3);
    CHECK_STATUS(writePdf(h, at("pages.pdf")), 0);
    CHECK_STATUS(releaseHandle(h), 0);
}

/* A length of 0 passes a C string: the bytes up to the first zero byte, and
 * nothing behind it. */
static void cStrings(void) {
    static const char content[] = "BT /Helv 24 Tf 72 700 Td (Content as a C string) Tj ET\0"
                                  "BT /Helv 24 Tf 72 600 Td (Past the content) Tj ET";
    static const char lines[] = "Text as a C string\n\0Past the text\n";
    const int32_t h = createHandle();
    int32_t page = 0;
    char name[16];
    CHECK_STATUS(addPage(h, &page, 612, 792), 0);
    CHECK_STATUS(useFont(h, page, "Helvetica", name, 16), 0);
    CHECK_STATUS(writePage(h, page, "", 0), 0);
    CHECK_STATUS(writePage(h, page, content, 0), 0);
    CHECK_STATUS(convertBuffer(h, "text", "Text", lines, 0), 0);
    CHECK(pageCount(h) == 2);
    CHECK_STATUS(writePdf(h, at("cstrings.pdf")), 0);
    CHECK_STATUS(releaseHandle(h), 0);
}

/* ---------------------------------------------------------------------------
 * Output: a file, a memory buffer read in pieces, failures */

static void readPrepared(int32_t h, const char* name) {
    int32_t size = 0;
    unsigned char piece[1000];
    unsigned char firstPiece[1000];
    char* all;
    int32_t done = 0;
    CHECK_STATUS(preparePdfBuffer(h, &size), 0);
    CHECK(size > 1000);
    all = malloc((size_t)size);
    while (done < size) {
        const int32_t n = size - done < 1000 ? size - done : 1000;
        memset(piece, 0, sizeof piece);
        CHECK_STATUS(getPdfBuffer(h, piece, 1000), 0);
        if (done == 0)
            memcpy(firstPiece, piece, sizeof piece);
        memcpy(all + done, piece, (size_t)n);
        done += n;
        if (n < 1000) {
            /* The rest of a last, partial piece is left as it was. */
            CHECK(piece[n] == 0);
        }
    }
    writeAll(at(name), all, (size_t)size);
    /* At the end nothing more comes; after a rewind the first piece again. */
    memset(piece, '#', sizeof piece);
    CHECK_STATUS(getPdfBuffer(h, piece, 1000), 0);
    CHECK(piece[0] == '#');
    CHECK_STATUS(rewindPdfBuffer(h), 0);
    CHECK_STATUS(getPdfBuffer(h, piece, 1000), 0);
    CHECK(memcmp(piece, firstPiece, 1000) == 0);
    free(all);
}

static void output(const char* jpeg) {
    char expected[4200];
    int32_t size = 0;
    int32_t page = 0;
    unsigned char piece[16];
    const int32_t h = createHandle();
    CHECK_STATUS(writePdf(h, NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(preparePdfBuffer(h, NULL), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    CHECK_STATUS(getPdfBuffer(h, NULL, 16), 3000);
    CHECK_ERROR(h, "Invalid NULL pointer");
    /* Nothing prepared yet: nothing to copy, nothing to rewind. */
    memset(piece, '#', sizeof piece);
    CHECK_STATUS(getPdfBuffer(h, piece, 16), 0);
    CHECK(piece[0] == '#');
    CHECK_STATUS(rewindPdfBuffer(h), 0);
    CHECK_STATUS(getPdfBuffer(h, piece, 0), 0);
    CHECK_STATUS(preparePdfBuffer(h, &size), 0);
    CHECK(size > 0);
    CHECK_STATUS(getPdfBuffer(h, piece, -3), 3000);
    CHECK_ERROR(h, "Invalid buffer length");
    /* A length of 0 copies nothing and keeps the read position. */
    CHECK_STATUS(getPdfBuffer(h, piece, 0), 0);
    CHECK(piece[0] == '#');
    CHECK_STATUS(getPdfBuffer(h, piece, 4), 0);
    CHECK(memcmp(piece, "%PDF", 4) == 0);

    /* A folder that does not exist. */
    snprintf(expected, sizeof expected, "Can't create file %s: No such file or directory", at("no-such-folder/x.pdf"));
    CHECK_STATUS(writePdf(h, at("no-such-folder/x.pdf")), 2002);
    CHECK_ERROR(h, expected);
    /* A refused garbagecollection value leaves an existing file as it was. */
    writeAll(at("kept.pdf"), "earlier", 7);
    CHECK_STATUS(setParameter(h, "garbagecollection", "often"), 0);
    CHECK_STATUS(writePdf(h, at("kept.pdf")), 2101);
    CHECK_ERROR(h, "Invalid value for 'garbagecollection', try 'True' or 'False'");
    {
        Bytes kept = readAll(at("kept.pdf"));
        CHECK(kept.size == 7 && memcmp(kept.data, "earlier", 7) == 0);
        free(kept.data);
    }
    CHECK_STATUS(setParameter(h, "garbagecollection", "true"), 0);

    /* Written to a file and read from memory: the same bytes but for dates
     * and the identifier. A Creator of the client's own is replaced. */
    CHECK_STATUS(setInfo(h, "Title", "Output test"), 0);
    CHECK_STATUS(setInfo(h, "Creator", "someone else"), 0);
    CHECK_STATUS(setInfo(h, "Producer", "someone else"), 0);
    CHECK_STATUS(convertBuffer(h, "text", "Text", text, (int32_t)strlen(text)), 0);
    CHECK_STATUS(addPage(h, &page, 612, 792), 0);
    CHECK_STATUS(writePdf(h, at("plain.pdf")), 0);
    readPrepared(h, "buffer.pdf");
    CHECK_STATUS(releaseHandle(h), 0);

    /* weboptimize takes effect once a call has applied it; the buffer then
     * has the layout of the last written file. */
    {
        const int32_t l = createHandle();
        CHECK_STATUS(setParameter(l, "weboptimize", "true"), 0);
        CHECK_STATUS(setParameter(l, "bookmark", "true"), 0);
        CHECK_STATUS(writePdf(l, at("not-yet-linearized.pdf")), 0);
        CHECK_STATUS(convertFile(l, "jpeg", jpeg, "Photo"), 0);
        CHECK_STATUS(convertBuffer(l, "text", "Notes", text, (int32_t)strlen(text)), 0);
        CHECK_STATUS(writePdf(l, at("lin.pdf")), 0);
        readPrepared(l, "lin-buffer.pdf");
        CHECK_STATUS(releaseHandle(l), 0);
    }
}

/* ---------------------------------------------------------------------------
 * Every kind of input, from files and from memory, into one document */

static void mixed(const char* jpeg, const char* bmp, const char* textFile, const char* tiff) {
    const int32_t h = createHandle();
    Bytes jpegBytes = readAll(jpeg), bmpBytes = readAll(bmp), textBytes = readAll(textFile);
    int32_t expected = 0;
    int32_t before;
    CHECK_STATUS(setParameter(h, "bookmark", "true"), 0);
    CHECK_STATUS(setParameter(h, "openaction", "fit"), 0);
    CHECK_STATUS(setInfo(h, "Title", "Mixed inputs"), 0);

#define CONVERTS(call)                                                                                                \
    do {                                                                                                              \
        before = pageCount(h);                                                                                        \
        CHECK_STATUS(call, 0);                                                                                        \
        CHECK(pageCount(h) > before);                                                                                 \
        expected = pageCount(h);                                                                                      \
    } while (0)

    if (tiff) {
        CONVERTS(convertTiffFile(h, tiff, "TIFF file"));
        CONVERTS(convertFile(h, "tiff", tiff, "TIFF file by name"));
    }
    CONVERTS(convertFile(h, "jpeg", jpeg, "JPEG file"));
    CONVERTS(convertFile(h, "text", textFile, "Text file"));
    CONVERTS(convertFile(h, "bmp", bmp, "BMP file"));
    if (tiff) {
        Bytes tiffBytes = readAll(tiff);
        CONVERTS(convertTiffBuffer(h, "TIFF buffer", tiffBytes.data, tiffBytes.size));
        CONVERTS(convertBuffer(h, "TIFF", "TIFF buffer by name", tiffBytes.data, tiffBytes.size));
        free(tiffBytes.data);
    }
    CONVERTS(convertBuffer(h, "jpeg", "JPEG buffer", jpegBytes.data, jpegBytes.size));
    CONVERTS(convertBuffer(h, "text", "Text buffer", textBytes.data, textBytes.size));
    CONVERTS(convertBuffer(h, "bmp", "BMP buffer", bmpBytes.data, bmpBytes.size));
    CHECK_STATUS(writePdf(h, at("mixed.pdf")), 0);
    printf("pages %d\n", (int)expected);
    CHECK_STATUS(releaseHandle(h), 0);
    free(jpegBytes.data);
    free(bmpBytes.data);
    free(textBytes.data);
}

/* ---------------------------------------------------------------------------
 * Four handles at once */

typedef struct {
    int index;
    const char* jpeg;
    Bytes bmp;
    int failures;
} Job;

/* A failed call of a job: counted, and its message printed. */
static int failedOn(int32_t h, int32_t status, const char* what) {
    char message[256];
    if (status == 0)
        return 0;
    getInfoText(h, "ERROR", message, (int32_t)sizeof message);
    fprintf(stderr, "thread job: %s gave %d: %s\n", what, (int)status, message);
    return 1;
}

static void* convertOnThread(void* argument) {
    static const char content[] = "BT /Helv 12 Tf 10 10 Td (x) Tj ET";
    Job* job = argument;
    char name[4200];
    char font[16];
    int32_t page = 0;
    int round;
    const int32_t h = createHandle();
    job->failures = h < 1;
    setParameter(h, "compression", "true");
    for (round = 0; round < 3; ++round) {
        job->failures += failedOn(h, convertBuffer(h, "text", "Text", text, (int32_t)strlen(text)), "text");
        job->failures += failedOn(h, convertBuffer(h, "bmp", "BMP", job->bmp.data, job->bmp.size), "bmp");
        job->failures += failedOn(h, convertFile(h, "jpeg", job->jpeg, "JPEG"), "jpeg");
        job->failures += failedOn(h, addPage(h, &page, 200, 200), "addPage");
        job->failures += failedOn(h, useFont(h, page, "Helvetica", font, (int32_t)sizeof font), "useFont");
        job->failures += failedOn(h, writePage(h, page, content, (int32_t)strlen(content)), "writePage");
    }
    snprintf(name, sizeof name, "%s/thread-%d.pdf", workdir, job->index);
    job->failures += failedOn(h, writePdf(h, name), "writePdf");
    job->failures += failedOn(h, releaseHandle(h), "releaseHandle");
    return NULL;
}

static void threads(const char* jpeg, const char* bmp) {
    pthread_t id[4];
    Job jobs[4];
    int i;
    for (i = 0; i < 4; ++i) {
        jobs[i].index = i + 1;
        jobs[i].jpeg = jpeg;
        jobs[i].bmp = readAll(bmp);
        jobs[i].failures = 0;
        CHECK(pthread_create(&id[i], NULL, convertOnThread, &jobs[i]) == 0);
    }
    for (i = 0; i < 4; ++i) {
        CHECK(pthread_join(id[i], NULL) == 0);
        CHECK(jobs[i].failures == 0);
        free(jobs[i].bmp.data);
    }
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: capi WORKDIR JPEG BMP TEXT [TIFF]\n");
        return 2;
    }
    workdir = argv[1];
    handles();
    parameters();
    conversions(argv[2]);
    if (argc > 5)
        tiffCalls(argv[5]);
    pagePrimitives();
    cStrings();
    output(argv[2]);
    mixed(argv[2], argv[3], argv[4], argc > 5 ? argv[5] : NULL);
    threads(argv[2], argv[3]);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}
