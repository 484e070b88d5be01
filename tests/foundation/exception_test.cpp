/*
 * Pins down the numeric codes of the exception classes and which of them a catching handler may
 * swallow. The codes are compared as plain numbers, since they also cross the C interface. The
 * later tests throw through nested handlers to show which catch clause takes an error and whether
 * it arrives unchanged.
 */
#include "foundation/exception.h"

#include <gtest/gtest.h>

using namespace tsylib;

namespace {

// Throws an E and reads the code through the base class, so E must derive from Exception or it
// would escape. The -1 after the handler is never reached for such a type.
template <class E>
int32_t codeOf() {
    try {
        throw E("m");
    } catch (const Exception& e) {
        return e.code;
    }
    return -1;
}

TEST(Exception, CodesOfEveryClass) {
    EXPECT_EQ(codeOf<Exception>(), 1000);
    EXPECT_EQ(codeOf<EFOpenError>(), 2001);
    EXPECT_EQ(codeOf<EFCreateError>(), 2002);
    EXPECT_EQ(codeOf<EStoreError>(), 2003);
    EXPECT_EQ(codeOf<EProfileError>(), 2100);
    EXPECT_EQ(codeOf<EProfileParameterError>(), 2101);
    EXPECT_EQ(codeOf<EPdfError>(), 2200);
    EXPECT_EQ(codeOf<EMemoryError>(), 2300);
    EXPECT_EQ(codeOf<EFontError>(), 2400);
    EXPECT_EQ(codeOf<EFilterError>(), 2500);
    EXPECT_EQ(codeOf<EStringError>(), 2600);
    EXPECT_EQ(codeOf<ETiffError>(), 2800);
    EXPECT_EQ(codeOf<EJPEGError>(), 2900);
    EXPECT_EQ(codeOf<EDLLError>(), 3000);
    EXPECT_EQ(codeOf<EBmpError>(), 3100);
    EXPECT_EQ(codeOf<EMaxPagesExceeded>(), 1001); // no failure: a kind of its own across the C interface
    // These classes have no code of their own and share 1000 with Exception, so the code alone
    // cannot tell them apart.
    for (int32_t c : {codeOf<ECanvasError>(), codeOf<ECommandLineError>(), codeOf<ECommandParseError>(),
                      codeOf<EConsoleInterruptError>(), codeOf<EConvertError>(), codeOf<EDataVerifyError>(),
                      codeOf<EFileConvertError>()})
        EXPECT_EQ(c, 1000);
}

TEST(Exception, FileErrorsShareTheirBase) {
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) throw EFOpenError("open");
            throw EFCreateError("create");
        } catch (const EFileError& e) {
            // Round 0 expects 2001 and round 1 expects 2002: the handler for the base still sees
            // each class's own code.
            EXPECT_EQ(e.code, 2001 + i);
        }
    }
}

// A handler that goes on after a failure lets exactly the errors that end a
// run through, unchanged; a boundary that catches Exception still gets them.
TEST(Exception, OnlyRunEndingErrorsPassAHandlerThatGoesOn) {
    const auto thrown = [](int kind) {
        switch (kind) {
        case 0: throw EStoreError("Could not write temporary file /tmp/tmpsX: File too large");
        case 1: throw EConsoleInterruptError("program cancelled by user");
        case 2: throw ERunEndingError("program cancelled by user");
        case 3: throw Exception("plain");
        case 4: throw ETiffError("page");
        case 5: throw EFCreateError("output");
        default: throw EFileConvertError("input");
        }
    };
    // The code does not decide what passes: kinds 1 and 2 pass with 1000, while kind 3 has the
    // same code and is handled.
    const struct {
        int kind;
        bool passes;
        int32_t code;
    } cases[] = {{0, true, 2003}, {1, true, 1000}, {2, true, 1000}, {3, false, 1000},
                 {4, false, 2800}, {5, false, 2002}, {6, false, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        bool passed = false, handled = false;
        try {
            try {
                thrown(c.kind);
            } catch (const Exception&) {
                EXPECT_EQ(endsRun(std::current_exception()), c.passes);
                // This rethrows the exception being handled, so it has to be called inside the
                // catch block. If it throws, the next line is skipped and handled stays false,
                // which makes passed and handled exact opposites.
                rethrowIfRunEnding();
                handled = true;
            }
        } catch (const Exception& e) {
            passed = true;
            EXPECT_EQ(e.code, c.code);
        }
        EXPECT_EQ(passed, c.passes);
        EXPECT_EQ(handled, !c.passes);
    }
    // A null exception pointer means no error, and so nothing that ends a run.
    EXPECT_FALSE(endsRun(nullptr));
}

// A handler of the output's own failure never takes the store's for one.
TEST(Exception, AStoreFailureIsNoOutputFailure) {
    bool passed = false;
    try {
        try {
            // If EStoreError derived from EFCreateError, the inner handler would take it and the
            // outer one would never run.
            throw EStoreError("Could not write temporary file /tmp/tmpsX: No space left on device");
        } catch (const EFCreateError&) {
            ADD_FAILURE() << "taken for an output failure";
        }
    } catch (const EStoreError& e) {
        passed = e.code == storeErrorCode;
    }
    EXPECT_TRUE(passed);
}

TEST(Exception, CopyOutlivesOriginal) {
    auto* original = new EPdfError("broken");
    // Copying into the base type drops the derived part, but message and code are base members, so
    // 2200 survives the deletion.
    Exception copy = *original;
    delete original;
    EXPECT_EQ(copy.message, "broken");
    EXPECT_EQ(copy.code, 2200);
}

TEST(Exception, BarExceptionCarriesKeywordAndReason) {
    try {
        throw BarException("BarHeight", "invalid number");
    } catch (const tsylib::Exception& e) {
        // The message is the reason alone; the keyword is not mixed into it.
        EXPECT_EQ(e.message, "invalid number");
        EXPECT_EQ(e.code, 1000);
    }
}

} // namespace
