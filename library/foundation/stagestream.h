// The stream a stage of a byte road is read or written through: a decoding
// stage, the rows of a canvas, a block stream's windows. A plain stream
// catches what its buffer throws and keeps only a bad state, so a failure of
// the temporary store would pass for a short copy or be lost; a stage stream
// has badbit in its exception mask, so what its buffer throws (EStoreError)
// reaches the caller unchanged. The end of the data and a refused number
// stay states (eofbit, failbit) as on any stream; a write that the buffer
// refuses without throwing (overflow answering eof) sets badbit and so
// throws std::ios_base::failure. The buffer is never null.
#pragma once

#include <ios>
#include <istream>
#include <streambuf>

namespace tsylib {

template <class CharT>
class basic_stagestream : public std::basic_iostream<CharT> {
public:
    explicit basic_stagestream(std::basic_streambuf<CharT>* stage) : std::basic_iostream<CharT>(stage) {
        this->exceptions(std::ios_base::badbit);
    }

protected:
    // For a stream whose buffer is its own member, attached once it exists.
    basic_stagestream() : std::basic_iostream<CharT>(nullptr) {}
    void attach(std::basic_streambuf<CharT>* stage) {
        this->init(stage);
        this->exceptions(std::ios_base::badbit);
    }
};

using StageStream = basic_stagestream<char>;

} // namespace tsylib
