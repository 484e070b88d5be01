// sandrel's side of the shared library: one library handle as an object, each
// checked call turning a failure into DLLException with the library's own
// status and message. Nothing here is linked from the library's C++ code;
// everything goes through the C functions of tsylib.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tsydll {

// The failure of one library call: the status the library returned (-1 when
// no handle could be had) and the handle's error text.
class DLLException {
public:
    int32_t code;
    std::string message;

    DLLException(int32_t status, std::string text) : code(status), message(std::move(text)) {}
};

// One library handle, released when the object goes, whatever happened.
class Handle {
public:
    // Creates the handle; DLLException -1 when the library gives none.
    Handle();
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int32_t number() const { return number_; }

    // Statuses not examined: nothing here is checked before a conversion or
    // the write applies it.
    void setParameter(const std::string& name, const std::string& value);
    void setInfo(const std::string& key, const std::string& value);

    // Checked calls.
    void convertFile(const std::string& converterName, const std::string& fileName, const std::string& title);
    int32_t pageCount();
    void writePdf(const std::string& fileName);

    // The pages of its input that the last conversion left out for a fault;
    // 0 from a library that does not say.
    int32_t skippedPages();

    // A text of getInfoText, at most length - 1 bytes of it.
    std::string infoText(const char* key, int32_t length);

private:
    int32_t number_;
    void check(int32_t status);
};

// "3.0.1 April 4, 2005": the library's version, read through a handle of its own.
std::string libraryVersion();

} // namespace tsydll
