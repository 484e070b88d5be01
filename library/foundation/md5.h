// MD5 message digest: start a context, feed it bytes, finish it into 16 bytes.
#pragma once

#include <cstdint>

namespace tsylib {

struct MD5Context {
    uint32_t state[4];  // registers A, B, C, D
    uint32_t count[2];  // message length in bits modulo 2^64, low word first
    unsigned char buffer[64];
};

void MD5Init(MD5Context* context);
// Adds `length` bytes at `input`; length 0 is allowed.
void MD5Update(MD5Context* context, const void* input, uint32_t length);
// Pads, writes the digest and clears the context; MD5Init starts it again.
void MD5Final(unsigned char digest[16], MD5Context* context);

} // namespace tsylib
