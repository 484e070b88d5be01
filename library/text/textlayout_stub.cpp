// Stand-in until the layout engine lands: converting text is refused cleanly.
#include "text/textconverter.h"

namespace tsylib {

IPdfDict* TextConverter::convertStream(std::istream& input, std::string title)
{
    (void)input;
    currentTitle = std::move(title);
    throw Exception("text layout not available");
}

} // namespace tsylib
