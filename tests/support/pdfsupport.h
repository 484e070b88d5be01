// What tests of the document layers share: small documents, a fixed clock,
// a fixture for tests that write files, and looking into streams.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/pdfbase.h"
#include "pdf/pdfdate.h"
#include "pdf/pdfindirect.h"
#include "support/testsupport.h"

namespace tsytest {

// A document with small blocks and tables, so tests reach their limits soon.
inline std::unique_ptr<tsylib::PdfBase> newDocument() {
    return std::make_unique<tsylib::PdfBase>(nullptr, 1024, 8, 20, 4);
}

// Writes the document to a file, as an output is written.
inline void writeDocument(tsylib::PdfBase& doc, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    doc.write(out, file);
}

// A clock that always tells the same time.
class FixedClock : public tsylib::Clock {
public:
    explicit FixedClock(std::time_t t = 1797355800) : when(t) {}
    std::time_t now() const override { return when; }
    std::time_t when;
};

// The clock in use while it lives; the one before comes back at its end.
class ScopedClock {
public:
    explicit ScopedClock(const tsylib::Clock* clock) : previous(tsylib::setClock(clock)) {}
    ~ScopedClock() { tsylib::setClock(previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const tsylib::Clock* previous;
};

// Tests that write documents to files: a fixed clock, so two writes of one
// document at the same position give the same bytes; SIGPIPE ignored, so a
// reader that stops early fails a write instead of ending the test; and a
// fresh folder, removed afterwards.
class PdfFileTest : public ::testing::Test {
protected:
    explicit PdfFileTest(const std::string& prefix) : folder(prefix) {}

    void SetUp() override {
        previous = tsylib::setClock(&clock);
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_FALSE(folder.path().empty());
    }
    void TearDown() override {
        tsylib::setClock(previous);
        TempDir::removeTree(folder.path());
        EXPECT_FALSE(exists(folder.path()));
    }

    std::string path(const std::string& name) const { return folder / name; }

    FixedClock clock;
    const tsylib::Clock* previous = nullptr;
    TempDir folder;
};

// The whole body of a stream, read from its start; writing goes on at its end.
inline std::string streamBody(tsylib::IPdfStream* stream) {
    std::iostream& in = stream->body();
    in.flush();
    in.clear();
    in.seekg(0);
    std::string body((std::istreambuf_iterator<char>(in.rdbuf())), std::istreambuf_iterator<char>());
    in.clear();
    in.seekp(0, std::ios::end);
    return body;
}

// The keys of a dictionary in their order.
inline std::vector<std::string> dictionaryKeys(const tsylib::PdfDict& dict)
{
    std::vector<std::string> keys;
    for (const tsylib::PdfDictPair* pair : dict)
        keys.push_back(pair->key());
    return keys;
}

// An object as the file spells it (a reference for an indirect one).
inline std::string objectText(const tsylib::PdfObject* object)
{
    std::ostringstream out;
    out << *object;
    return out.str();
}

} // namespace tsytest
