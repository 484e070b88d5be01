// The exported C functions: each hands its arguments to the method of the
// same name on the process-wide handle table, which never lets an exception
// out.
#include "dll/tsylib.h"

#include "dll/handles.h"

using tsylib::handleTable;

extern "C" {

// Returns the new number itself, counted from 1, not a status; 0 means that no handle was made.
int32_t createHandle(void) { return handleTable().createHandle(); }

int32_t releaseHandle(int32_t handle) { return handleTable().releaseHandle(handle); }

// The key "Producer" is accepted with success but changes nothing.
int32_t setInfo(int32_t handle, const char* key, const char* value) {
    return handleTable().setInfo(handle, key, value);
}

// Succeeds even for an unusable value: the value is only checked by a later call that applies the
// parameters.
int32_t setParameter(int32_t handle, const char* name, const char* value) {
    return handleTable().setParameter(handle, name, value);
}

int32_t writePdf(int32_t handle, const char* fileName) { return handleTable().writePdf(handle, fileName); }

// Must come before getPdfBuffer. The result is a snapshot, so pages added afterwards need another
// prepare.
int32_t preparePdfBuffer(int32_t handle, int32_t* size) { return handleTable().preparePdfBuffer(handle, size); }

// Continues where the last read stopped and reports no count, so the caller keeps track from the
// prepared size: 10000 bytes through a 4096-byte buffer take three calls, the last giving 1808.
// With nothing prepared it succeeds and leaves the buffer untouched.
int32_t getPdfBuffer(int32_t handle, unsigned char* buffer, int32_t length) {
    return handleTable().getPdfBuffer(handle, buffer, length);
}

int32_t rewindPdfBuffer(int32_t handle) { return handleTable().rewindPdfBuffer(handle); }

int32_t convertTiffFile(int32_t handle, const char* fileName, const char* bookmarkTitle) {
    return handleTable().convertTiffFile(handle, fileName, bookmarkTitle);
}

int32_t convertTiffBuffer(int32_t handle, const char* bookmarkTitle, const char* data, int32_t length) {
    return handleTable().convertTiffBuffer(handle, bookmarkTitle, data, length);
}

int32_t convertFile(int32_t handle, const char* converterName, const char* fileName, const char* bookmarkTitle) {
    return handleTable().convertFile(handle, converterName, fileName, bookmarkTitle);
}

int32_t convertBuffer(int32_t handle, const char* converterName, const char* bookmarkTitle, const char* data,
                      int32_t length) {
    return handleTable().convertBuffer(handle, converterName, bookmarkTitle, data, length);
}

int32_t getPageCount(int32_t handle, int32_t* count) { return handleTable().getPageCount(handle, count); }

// Asking for "ERROR" also clears the text, so a second request gives an empty string.
int32_t getInfoText(int32_t handle, const char* key, char* buffer, int32_t length) {
    return handleTable().getInfoText(handle, key, buffer, length);
}

int32_t addPage(int32_t handle, int32_t* page, float width, float height) {
    return handleTable().addPage(handle, page, width, height);
}

// Content must select the font by the name returned here, which may be cut to fit the buffer.
int32_t useFont(int32_t handle, int32_t page, const char* fontName, char* resourceName, int32_t length) {
    return handleTable().useFont(handle, page, fontName, resourceName, length);
}

// Replaces the page's content rather than adding to it.
int32_t writePage(int32_t handle, int32_t page, const char* content, int32_t length) {
    return handleTable().writePage(handle, page, content, length);
}

int32_t getTextLength(int32_t handle, const char* fontName, const char* text, float size, float* width) {
    return handleTable().getTextLength(handle, fontName, text, size, width);
}

} // extern "C"
