// Scoped owner of one byte array made with new[]: the array is released exactly once,
// also when an exception passes through the scope that holds it.
#pragma once

namespace tsylib {

class StreamBuffer {
public:
    explicit StreamBuffer(char* array = nullptr) noexcept : buffer(array) {}
    ~StreamBuffer() { delete[] buffer; }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    char* buffer;
};

} // namespace tsylib
