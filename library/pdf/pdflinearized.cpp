// The linearised layout's body. It is written after the header, with the
// store frozen, into a stream that can seek (PdfOutputBuffer); the plain
// layout's pieces (writeObject, writeXref, computeId) serve it as well.
#include "pdf/pdfbase.h"

#include "foundation/exception.h"

namespace tsylib {

void PdfBase::writeLinearizedBody(std::ostream&)
{
    throw EPdfError("linearised output not available");
}

} // namespace tsylib
