// What libjpeg's own decoder makes of a whole JPEG file: decoded at full size
// through its API (read the header, start, read every row, finish), with an
// error manager of the test's own.
//
// A file is refused when libjpeg calls its error_exit, and only then: what
// libjpeg merely warns about (emit_message at level -1, corrupt data it reads
// on through) is counted but refuses nothing, since libjpeg itself goes on
// and delivers every row.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace tsytest {

struct LibjpegDecode {
    bool refused = false;
    std::string message; // libjpeg's text for the error that ended the decode
    int warnings = 0;
};

namespace libjpegdetail {

struct Errors {
    jpeg_error_mgr pub; // first: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

[[noreturn]] inline void errorExit(j_common_ptr c) {
    Errors* e = reinterpret_cast<Errors*>(c->err);
    (*e->pub.format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Every warning comes here (libjpeg prints only the first one otherwise).
inline void emitMessage(j_common_ptr c, int level) {
    if (level < 0)
        ++reinterpret_cast<Errors*>(c->err)->warnings;
}

} // namespace libjpegdetail

inline LibjpegDecode libjpegDecode(const std::string& jpeg) {
    // Nothing with a destructor lives between the setjmp and a longjmp: the
    // row buffer is libjpeg's own, freed with the decompression state.
    jpeg_decompress_struct info{};
    libjpegdetail::Errors errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = libjpegdetail::errorExit;
    errors.pub.emit_message = libjpegdetail::emitMessage;
    LibjpegDecode result;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        result.refused = true;
        result.message = errors.message;
        result.warnings = errors.warnings;
        return result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.warnings = errors.warnings;
    return result;
}

} // namespace tsytest
