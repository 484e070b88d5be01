// What is done to a finished page's content streams: Flate compression in
// place and parking. A page's streams are its /Contents stream or the streams
// of its /Contents array; anything else there is left alone.
#pragma once

#include <cstdint>

namespace tsylib {

class IPdfDict;
class IPdfStream;
class PdfBase;

// Deflates the stream's body at the level (0 to 9, -1 zlib's default) through
// a scratch stream on the document's store, then gives it /Filter
// [/FlateDecode] and parks it. A stream that already has a /Filter is left as
// it is, so nothing is compressed twice. A failure (EFilterError) leaves no
// /Filter entry behind.
void compressStream(PdfBase& document, IPdfStream& stream, int32_t level);

// compressStream for each of the page's streams; a null page does nothing.
void compressContents(PdfBase& document, IPdfDict* page, int32_t level);

// Parks each of the page's streams: only where its bytes lie is kept.
void parkContents(IPdfDict* page);

} // namespace tsylib
