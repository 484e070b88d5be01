/* tsylib: building PDF documents from C.
 *
 * A handle holds one PDF document. Create it, set parameters and document
 * Info, convert files or memory buffers into it (TIFF, JPEG, plain text,
 * BMP), add pages of your own, write the PDF to a file or read it from
 * memory, and release the handle.
 *
 *     int32_t h = createHandle();
 *     setParameter(h, "bookmark", "true");
 *     if (convertFile(h, "jpeg", "photo.jpg", "Holiday") != 0) {
 *         char message[256];
 *         getInfoText(h, "ERROR", message, sizeof message);
 *     }
 *     writePdf(h, "photo.pdf");
 *     releaseHandle(h);
 *
 * Every function but createHandle returns a status: 0 on success, otherwise
 * the code of the error that stopped the call, and the error's message stays
 * with the handle until it is read with getInfoText(h, "ERROR", ...).
 *
 *   1000  a conversion or parameter error (a bad value, "No pages to convert",
 *         or an unexpected internal error)
 *   1001  no error: the page limit (parameter "maxpages") is reached. The
 *         conversion's pages up to the limit are in the document (without
 *         the input's bookmark), the rest of its input is not; a conversion
 *         into a full document adds nothing and gives 1001 again
 *         ("Maximum # of pages reached").
 *   2001  an input cannot be opened or read ("Can not open file <name>")
 *   2002  the output cannot be written ("Can't create file <name>: <reason>",
 *         "Could not write pdf file <name>: <reason>")
 *   2003  the library's temporary file in $TMP (else $TMPDIR, else /tmp)
 *         cannot be used: "Could not create temporary file <path>: <reason>",
 *         likewise "Could not write" and "Could not read". A full disk or a
 *         file-size limit gives it from any call that adds to the document;
 *         no later call fares better, so a program stops rather than go on
 *         with its next input. A write past the file-size limit (ulimit -f)
 *         fails with its status whatever the program does with SIGXFSZ: the
 *         library holds that signal back in the calling thread during its
 *         calls and takes only the one its own writes raise (the temporary
 *         file, the PDF, the progress on standard output); a SIGXFSZ the
 *         program sends itself or gets from another process meanwhile, or
 *         had pending before the call, reaches the program's own disposition
 *         once the call returns. One limit: standard signals do not queue,
 *         so a SIGXFSZ sent to the calling thread itself (pthread_kill,
 *         tgkill) while the one of the call's own write is pending merges
 *         with it and is taken with it. It changes no signal disposition.
 *   2100  profile error                  2101  a parameter that is no valid
 *                                              boolean or number
 *   2200  PDF error                      2300  out of memory
 *   2400  unknown font or encoding       2500  compression error
 *   2600  string error                   2800  TIFF error
 *   2900  JPEG error                     3100  BMP error
 *   3000  a call the interface refuses: "Invalid DLL handle" (a number never
 *         issued or already released; no message is kept), "Invalid NULL
 *         pointer", "Invalid buffer length", "No converter specified",
 *         "Not a valid converter: <name>", "Specified page size is too
 *         small", "invalid DLL page handle"
 *
 * Texts are NUL-terminated 8-bit strings. The library may be used from
 * several threads: calls wait for each other, one at a time in the process.
 * Converters print their progress on standard output, as the console
 * programs do; progress that cannot be written (a full disk, the file-size
 * limit) is left out, and the call goes on.
 */
#ifndef TSYLIB_H
#define TSYLIB_H

#include <stdint.h>

#if defined(__GNUC__)
#define TSYLIB_API __attribute__((visibility("default")))
#else
#define TSYLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A new handle with an empty document (its Info holds Producer and
 * CreationDate): 1, 2, 3, ... in the order of creation; numbers are never
 * reused. 0 when no handle could be made (out of memory). */
TSYLIB_API int32_t createHandle(void);

/* Destroys the handle with its document; its number is invalid afterwards.
 * 3000 for a number that is not a live handle. */
TSYLIB_API int32_t releaseHandle(int32_t handle);

/* Sets one entry of the document's Info dictionary to value as a text
 * string. The key "Producer" is ignored (the library's own stays); a
 * "Creator" is replaced by the library's own whenever the PDF is written.
 * 3000 for a NULL key or value. */
TSYLIB_API int32_t setInfo(int32_t handle, const char* key, const char* value);

/* Stores a conversion parameter, as a profile entry of the console programs
 * (keys without regard to letter case, value without leading and trailing
 * blanks). Nothing is checked here: a bad value makes the next call that
 * applies the parameters fail (conversions, addPage, writePage, writePdf).
 * 3000 for a NULL name or value. */
TSYLIB_API int32_t setParameter(int32_t handle, const char* name, const char* value);

/* Writes the document to fileName, linearised when "weboptimize" was on at
 * the last conversion or page call, unreferenced objects dropped unless
 * "garbagecollection" is false. The file appears only when it is complete:
 * on failure an existing file of that name is left as it was. 2002 "Can't
 * create file <name>: <reason>" when it cannot be created, "Could not write
 * pdf file <name>: <reason>" when a write fails; 2003 when the document's
 * temporary file cannot be read back, 2101 for a bad "garbagecollection"
 * value, 3000 for a NULL name. In a program that shares its stop signals with
 * the library, 1000 "program cancelled by user" when one came before the file
 * was in place (the earlier file stays). The handle stays open. */
TSYLIB_API int32_t writePdf(int32_t handle, const char* fileName);

/* Writes the document into the handle's memory buffer (the layout of the
 * last writePdf, plain when there was none) and stores its size in bytes.
 * Reading starts again at its first byte. 3000 for a document of 2 GiB or
 * more (nothing is prepared then) and for a NULL size. */
TSYLIB_API int32_t preparePdfBuffer(int32_t handle, int32_t* size);

/* Copies the next `length` bytes of the prepared document into buffer (fewer
 * at its end; then nothing until rewindPdfBuffer). Nothing is copied before
 * the first preparePdfBuffer, nor for a length of 0. 3000 "Invalid buffer
 * length" for a negative length, with nothing copied, and for a NULL
 * buffer. */
TSYLIB_API int32_t getPdfBuffer(int32_t handle, unsigned char* buffer, int32_t length);

/* Reading of the prepared document starts again at its first byte. */
TSYLIB_API int32_t rewindPdfBuffer(int32_t handle);

/* Converts a TIFF file: every page of it becomes a page of the document.
 * The bookmark title (when the parameter "bookmark" is on) may name levels
 * split at "bookmarkdelimiter"; an empty one takes the file name and
 * "__none" adds no bookmark. 2001 when the file cannot be opened, 2800 for
 * TIFF data that cannot be converted, 1000 "No pages to convert" when no
 * page of it can be made (each page left out, also one of a file cut inside
 * its first page, is reported on standard output), 3000 for a NULL
 * pointer. */
TSYLIB_API int32_t convertTiffFile(int32_t handle, const char* fileName, const char* bookmarkTitle);

/* The same for TIFF data in memory: length bytes at data, read during the
 * call only; a length of 0 takes the bytes up to the first zero byte, as
 * for a C string (so data must hold one). The bookmark title takes the
 * place of the file name. 3000 "Invalid buffer length" for a negative
 * length, with nothing converted. */
TSYLIB_API int32_t convertTiffBuffer(int32_t handle, const char* bookmarkTitle, const char* data, int32_t length);

/* Converts a file with the converter named "tiff", "jpeg", "text" or "bmp"
 * (any letter case). 3000 "No converter specified" for an empty name and
 * "Not a valid converter: <name>" for another one; otherwise as
 * convertTiffFile, with the error codes of the converter. */
TSYLIB_API int32_t convertFile(int32_t handle, const char* converterName, const char* fileName,
                               const char* bookmarkTitle);

/* The same for data in memory, as convertTiffBuffer (a length of 0: a C
 * string, as for text). An empty name is "Not a valid converter: ". */
TSYLIB_API int32_t convertBuffer(int32_t handle, const char* converterName, const char* bookmarkTitle,
                                 const char* data, int32_t length);

/* The number of pages the document has now. */
TSYLIB_API int32_t getPageCount(int32_t handle, int32_t* count);

/* Copies a text of the handle into buffer, cut to length - 1 bytes and
 * ended by a NUL: "VERSION_NUMBER", "VERSION_DATE", "ERROR" (the message of
 * the last failed call, which is then cleared) or "SKIPPED_PAGES" (in decimal,
 * the pages of its input that the last conversion call left out for a fault:
 * TIFF pages it could not read, each reported on standard output as
 * "Skipping page N in NAME: why"; the call still returned 0 or the page
 * limit's 1001, and its input is not whole in the document; "0" after any
 * other outcome; pages passed over on purpose, thumbnails of another page,
 * do not count); "?" for any other key (keys without regard to letter case). 3000 "Invalid buffer length" for a length
 * below 1 (nothing written), and for a NULL key or buffer. */
TSYLIB_API int32_t getInfoText(int32_t handle, const char* key, char* buffer, int32_t length);

/* Appends an empty page of width by height points and stores its page
 * number (1, 2, ... in this handle) for useFont and writePage. 3000
 * "Specified page size is too small" below 1 point, "Specified page size is
 * too large" above 14400 points; a common parameter that is refused (as in
 * writePage) fails the call before the page is made. */
TSYLIB_API int32_t addPage(int32_t handle, int32_t* page, float width, float height);

/* Puts a standard font on a page of addPage ("Helvetica", or with an
 * encoding: "Helvetica WinAnsiEncoding") and copies the resource name that
 * the page's content selects it with ("Helv") into resourceName, cut to
 * length - 1 bytes; an empty name for a font outside the 14 standard ones.
 * A font named alone takes the encoding of the parameter "defaultencoding"
 * (none by default: the font's own); Symbol and ZapfDingbats keep their own.
 * The font name is not checked. 3000 "invalid DLL page handle" for a page
 * number addPage did not give, "Invalid buffer length" for a length below 1
 * (nothing written). */
TSYLIB_API int32_t useFont(int32_t handle, int32_t page, const char* fontName, char* resourceName, int32_t length);

/* Makes length bytes at content the content stream of a page of addPage,
 * replacing an earlier one; a length of 0 takes the content up to its first
 * zero byte (a C string). Compressed when the parameter "compression" is
 * on. On failure the page keeps what it showed. 3000 "invalid DLL page
 * handle", "Invalid buffer length" for a negative length. */
TSYLIB_API int32_t writePage(int32_t handle, int32_t page, const char* content, int32_t length);

/* The width of text in points, set in the font spec at size points (a font
 * named alone completed as by useFont), measured as the library draws it:
 * UTF-8 and Windows-1252 as their characters in the font's encoding, "?"
 * for one it lacks and for a control character, a blank for a tab. 2400 for
 * an unknown font or encoding (PDFDocEncoding is none of a font), or a font
 * that lacks the encoding's glyphs. */
TSYLIB_API int32_t getTextLength(int32_t handle, const char* fontName, const char* text, float size, float* width);

#ifdef __cplusplus
}
#endif

#endif /* TSYLIB_H */
