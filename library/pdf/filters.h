// Stream filters: each is a small object made on the stack, given its parameters as
// plain fields and run over an input stream into an output stream. Every failure is
// an EFilterError (code 2500).
#pragma once

#include "foundation/exception.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tsylib {

// Compressing direction. Never deleted through this interface, hence the protected
// non-virtual destructor.
class Encoder {
public:
    // length: input bytes to consume, negative for "until end of input".
    virtual void encode(std::istream& input, std::ostream& output, int32_t length) = 0;

protected:
    Encoder() = default;
    Encoder(const Encoder&) = default;
    Encoder& operator=(const Encoder&) = default;
    ~Encoder() = default;
};

// Decoding direction.
class Unencoder {
public:
    virtual void unencode(std::istream& input, std::ostream& output, int32_t length) = 0;

protected:
    Unencoder() = default;
    Unencoder(const Unencoder&) = default;
    Unencoder& operator=(const Unencoder&) = default;
    ~Unencoder() = default;
};

// Both directions.
class Encoders : public Encoder, public Unencoder {
protected:
    Encoders() = default;
    Encoders(const Encoders&) = default;
    Encoders& operator=(const Encoders&) = default;
    ~Encoders() = default;
};

// An owned byte array of fixed size; contents are not initialised.
class EncodeBuffer {
public:
    int32_t size = 0;
    uint8_t* data = nullptr;

    // A negative size is refused with EFilterError.
    explicit EncodeBuffer(int32_t bytes = 0);
    ~EncodeBuffer();
    EncodeBuffer(const EncodeBuffer&) = delete;
    EncodeBuffer& operator=(const EncodeBuffer&) = delete;

    // Replaces the array by one of newSize bytes; the old contents are not kept.
    void resize(int32_t newSize);
};

// zlib deflate and inflate; the only filter that compresses.
class FilterFlate : public Encoders {
public:
    int32_t level = 6;                // 0..9, or -1 for zlib's default
    int32_t packedBufferSize = 8192;  // compressed side
    int32_t plainBufferSize = 16384;  // uncompressed side

    // Honours length; leaves both streams in the good state on success.
    void encode(std::istream& input, std::ostream& output, int32_t length) override;
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;
};

// PackBits run-length decoding; encode does nothing.
class FilterPackBits : public Encoders {
public:
    bool invert = false;  // complement every decoded byte

    void encode(std::istream& input, std::ostream& output, int32_t length) override;
    // Reads to the end of the input; length is ignored.
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;
};

// Undoes horizontal differencing of 8-bit samples.
class FilterPredictor : public Unencoder {
public:
    int32_t colors = 1;             // samples per pixel
    int32_t bitsPerComponent = 8;   // only 8 is accepted
    int32_t width = 0;              // pixels per row; must be set

    // Reads to the end of the input; length is ignored.
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;
};

// Refuses to decode.
class FilterLZW : public Unencoder {
public:
    struct LZWTableEntry {
        std::string bytes;  // what the code stands for
        int32_t spare1 = 0;
        int32_t spare2 = 0;
        int32_t spare3 = 0;
    };

    class LZWTable {
    public:
        static constexpr int32_t entryCount = 4094;

        int32_t nextCode = 258;
        int32_t bufferSize;
        int32_t spare1 = 0;
        uint8_t* buffer = nullptr;
        int32_t spare2 = -1;
        int32_t codeWidth = 9;
        int32_t spare3 = 0;
        int32_t spare4 = 0;
        int32_t spare5 = 0;
        std::vector<LZWTableEntry> entries;

        explicit LZWTable(int32_t bytes);
        ~LZWTable();
        LZWTable(const LZWTable&) = delete;
        LZWTable& operator=(const LZWTable&) = delete;

        // Single-byte entries 0..255, code width 9, next code 258.
        void reset();
    };

    LZWTable table;
    // Filled by the creator, never read.
    int32_t option1 = 0;
    int32_t option2 = 0;
    int32_t option3 = 0;

    explicit FilterLZW(int32_t bufferSize = 4096) : table(bufferSize) {}

    // Always throws; reads and writes nothing.
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;
};

} // namespace tsylib
