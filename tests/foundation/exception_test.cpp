#include "foundation/exception.h"

#include <gtest/gtest.h>

using namespace tsylib;

namespace {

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
    for (int32_t c : {codeOf<ECanvasError>(), codeOf<ECommandLineError>(), codeOf<ECommandParseError>(),
                      codeOf<EConsoleInterruptError>(), codeOf<EConvertError>(), codeOf<EDataVerifyError>(),
                      codeOf<EFileConvertError>(), codeOf<EMaxPagesExceeded>()})
        EXPECT_EQ(c, 1000);
}

TEST(Exception, FileErrorsShareTheirBase) {
    for (int i = 0; i < 3; ++i) {
        try {
            if (i == 0) throw EFOpenError("open");
            if (i == 1) throw EFCreateError("create");
            throw EStoreError("store");
        } catch (const EFileError& e) {
            EXPECT_EQ(e.code, 2001 + i);
        }
    }
}

// A handler of the output's own failure never takes the store's for one.
TEST(Exception, AStoreFailureIsNoOutputFailure) {
    bool passed = false;
    try {
        try {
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
    Exception copy = *original;
    delete original;
    EXPECT_EQ(copy.message, "broken");
    EXPECT_EQ(copy.code, 2200);
}

TEST(Exception, BarExceptionCarriesKeywordAndReason) {
    try {
        throw BarException("BarHeight", "invalid number");
    } catch (const tsylib::Exception& e) {
        EXPECT_EQ(e.message, "invalid number");
        EXPECT_EQ(e.code, 1000);
    }
}

} // namespace
