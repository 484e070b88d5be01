#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter.h"
#include "extrasconverter.h"
#include "pdf/pdfbase.h"

using namespace tsylib;
using namespace tsytest;

namespace {

using Strings = std::vector<std::string>;
using Floats = std::vector<float>;

PdfArray* annotsOf(IPdfDict* page) { return dynamic_cast<PdfArray*>(page->get("Annots")); }

IPdfDict* lastAnnotation(IPdfDict* page) {
    PdfArray* annots = annotsOf(page);
    return annots && !annots->empty() ? dynamic_cast<IPdfDict*>(annots->at(annots->size() - 1)) : nullptr;
}

std::string text(PdfObject* value) {
    auto* s = dynamic_cast<PdfString*>(value);
    return s ? std::string(*s) : std::string("<not a string>");
}

Floats numbers(PdfObject* value) {
    Floats out;
    if (auto* array = dynamic_cast<PdfArray*>(value))
        for (PdfObject* e : *array)
            if (auto* f = dynamic_cast<PdfFloat*>(e))
                out.push_back(f->value);
    return out;
}

class Annotation : public ::testing::Test {
protected:
    ExtrasConverter c;
    void SetUp() override {
        c.useDefaults();
        c.openDocument();
        c.set({{"annotationtext", "Page &p"}});
    }
};

// A typical annotation: default parameters, "Page &p", the first page of a
// 612 by 792 document.
TEST_F(Annotation, AppearanceStreamAndDictionaries) {
    IPdfDict* page = c.drawPage();
    c.addPageAnnotation(page);

    IPdfDict* annotation = lastAnnotation(page);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(keysOf(*annotation), (Strings{"Type", "Subtype", "DR", "DA", "BS", "T", "F", "C", "M", "Open",
                                            "Rect", "Contents", "AP"}));
    EXPECT_EQ(text(annotation->get("DA")), "0 0 1 rg /Helv 10 Tf");
    EXPECT_EQ(text(annotation->get("T")), "Tessaly Tools");
    EXPECT_EQ(text(annotation->get("Contents")), "Page 1");
    EXPECT_EQ(text(annotation->get("M")).rfind("D:", 0), 0u);
    EXPECT_EQ(numbers(annotation->get("Rect")), (Floats{18, 754, 594, 774}));
    auto* border = dynamic_cast<PdfDict*>(annotation->get("BS"));
    ASSERT_NE(border, nullptr);
    EXPECT_FALSE(border->isIndirect());
    EXPECT_EQ(keysOf(*border), (Strings{"W"}));
    auto* colour = dynamic_cast<PdfArray*>(annotation->get("C"));
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->empty());
    auto* open = dynamic_cast<PdfBool*>(annotation->get("Open"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->value);

    auto* resources = dynamic_cast<IPdfDict*>(annotation->get("DR"));
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(keysOf(*resources), (Strings{"Font"}));

    auto* ap = dynamic_cast<IPdfDict*>(annotation->get("AP"));
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(keysOf(*ap), (Strings{"N"}));
    auto* stream = dynamic_cast<IPdfStream*>(ap->get("N"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(keysOf(*stream), (Strings{"Subtype", "BBox", "Resources"}));
    EXPECT_EQ(numbers(stream->get("BBox")), (Floats{0, 0, 576, 20}));
    auto* streamResources = dynamic_cast<PdfDict*>(stream->get("Resources"));
    ASSERT_NE(streamResources, nullptr);
    EXPECT_FALSE(streamResources->isIndirect());
    EXPECT_EQ(keysOf(*streamResources), (Strings{"ProcSet", "Font"}));

    EXPECT_FALSE(stream->isOpen()); // complete: parked on the store
    EXPECT_EQ(streamBody(stream), "q 0 0 576 20 re W n 0 0 1 rg BT 0 0 1 rg /Helv 10 Tf 1 0 0 1 0 22.07 Tm 0 "
                                  "-12.07 Td (Page 1) Tj ET Q\n");

    // One font dictionary for the page, the /DR and the appearance.
    auto fontOf = [](PdfObject* holder) {
        auto* d = dynamic_cast<PdfDict*>(holder);
        auto* fonts = d ? dynamic_cast<PdfDict*>(d->get("Font")) : nullptr;
        return fonts ? fonts->get("Helv") : nullptr;
    };
    PdfObject* pageFont = fontOf(page->get("Resources"));
    ASSERT_NE(pageFont, nullptr);
    EXPECT_EQ(fontOf(resources), pageFont);
    EXPECT_EQ(fontOf(streamResources), pageFont);
}

TEST_F(Annotation, Boxes) {
    const struct {
        const char* rectangle;
        float width, height;
        Floats rect; // empty: no annotation
    } cases[] = {
        {"18 -38 -18 -18", 612, 792, {18, 754, 594, 774}},
        {"18 -38 -18 -18", 792, 612, {18, 574, 774, 594}},
        {"0 0 -0.5 100", 612, 792, {0, 0, 611.5f, 100}},
        {"18,-38,-18,-18", 612, 792, {18, 754, 594, 774}},
        {"10 10 50", 612, 792, {}},
        {"10 10 50 50 60", 612, 792, {}},
        {"", 612, 792, {}},
    };
    for (const auto& t : cases) {
        c.openDocument();
        c.pageWidth = t.width;
        c.pageHeight = t.height;
        c.set({{"annotationrectangle", t.rectangle}});
        IPdfDict* page = c.drawPage();
        const auto before = c.document->objects.size();
        c.addPageAnnotation(page);
        if (t.rect.empty()) {
            EXPECT_EQ(page->get("Annots"), nullptr) << t.rectangle;
            EXPECT_EQ(c.document->objects.size(), before) << t.rectangle;
        } else {
            IPdfDict* annotation = lastAnnotation(page);
            ASSERT_NE(annotation, nullptr) << t.rectangle;
            EXPECT_EQ(numbers(annotation->get("Rect")), t.rect) << t.rectangle;
        }
    }
}

TEST_F(Annotation, WhichPages) {
    const struct {
        const char* options;
        bool everyPage;
    } cases[] = {
        {"allpages=false", false},
        {"allpages:yes", true},
        {"AllPages:ON", true},
        {"allpages:true,allpages:false", true},
        {"allpages:false", false},
        {"no colon here", false},
        {" allpages:true", false},
        {"other:1,allpages:y", true},
        {"Bob's:x,allpages:t", true},
    };
    for (const auto& t : cases) {
        c.openDocument();
        c.set({{"annotationoptions", t.options}});
        for (int i = 0; i < 3; ++i) {
            IPdfDict* page = c.drawPage();
            c.addPageAnnotation(page);
            EXPECT_EQ(page->get("Annots") != nullptr, i == 0 || t.everyPage) << t.options << " page " << i;
            ++c.statistics->pagesInPdf;
        }
    }
}

// Bad values are refused before anything is added to the document.
TEST_F(Annotation, BadValues) {
    const struct {
        const char* key;
        const char* value;
        const char* message; // null: checked by code only
        int code;
    } cases[] = {
        {"annotationoptions", "allpages:maybe",
         "Invalid value for 'AnnotationOptions(AllPages)', try 'True' or 'False'", 2101},
        {"annotationrectangle", "100 100 50 50",
         "The AnnotationRectangle parameter must give a box of positive width and height", 1000},
        {"annotationrectangle", "18 -38 18 -18",
         "The AnnotationRectangle parameter must give a box of positive width and height", 1000},
        {"annotationrectangle", "a b c d",
         "The AnnotationRectangle parameter must give a box of positive width and height", 1000},
        {"annotationfontheight", "0", "The AnnotationFontHeight parameter must be greater than zero", 1000},
        {"annotationfontheight", "-3", "The AnnotationFontHeight parameter must be greater than zero", 1000},
        {"annotationfontheight", "big", "The AnnotationFontHeight parameter must be greater than zero", 1000},
        {"annotationfontheight", "1e300", "The AnnotationFontHeight parameter must be greater than zero", 1000},
        {"annotationfontheight", "1e-7", "The AnnotationFontHeight parameter must be greater than zero", 1000},
        {"annotationfontheight", "20000", "The AnnotationFontHeight parameter must not be greater than 14400", 1000},
        {"annotationfont", "Garamond", nullptr, 2400},
        {"annotationfont", "Helvetica NoSuchEncoding", nullptr, 2400},
        {"annotationtext", "&d", "error reading text file information", 1000},
    };
    for (const auto& t : cases) {
        SetUp();
        c.set({{t.key, t.value}});
        IPdfDict* page = c.drawPage();
        const auto before = c.document->objects.size();
        try {
            c.addPageAnnotation(page);
            ADD_FAILURE() << t.key << " " << t.value;
        } catch (const Exception& e) {
            if (t.message) {
                EXPECT_EQ(e.message, t.message) << t.value;
            }
            EXPECT_EQ(e.code, t.code) << t.value;
        }
        EXPECT_EQ(c.document->objects.size(), before) << t.value;
        EXPECT_EQ(page->get("Annots"), nullptr) << t.value;
    }
}

// A box beyond the largest page side would write numbers no reader takes:
// the parameter is refused when it is read.
TEST_F(Annotation, RectangleBeyondAPageIsRefusedWithTheParameters) {
    for (const char* value : {"0 0 1e39 10", "-3e38 0 3e38 10", "0 0 14401 10", "99999999999999999999 0 0 0"}) {
        SetUp();
        try {
            c.set({{"annotationrectangle", value}});
            ADD_FAILURE() << value;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "The AnnotationRectangle parameter must hold four numbers between -14400 and 14400")
                << value;
        }
    }
    SetUp();
    c.set({{"annotationrectangle", "-14400 0 14400 10"}, {"annotationtext", "wide"}});
    c.addPageAnnotation(c.drawPage());
}

TEST_F(Annotation, MediaBoxErrors) {
    IPdfDict* page = c.drawPage();
    page->put("MediaBox", new PdfName("Letter"));
    try {
        c.addPageAnnotation(page);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "Expecting MediaBox object as an array");
    }
    page->put("MediaBox", nullptr);
    try {
        c.addPageAnnotation(page);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "Can't find MediaBox object");
    }
}

TEST_F(Annotation, JoinsTheAnnotationsAlreadyThere) {
    IPdfDict* page = c.drawPage();
    auto* link = new IPdfDict(c.document.get(), "Annot");
    auto* annots = new PdfArray();
    page->put("Annots", annots);
    annots->add(link);
    c.addPageAnnotation(page);
    ASSERT_EQ(annots->size(), 2u);
    EXPECT_EQ(annots->at(0), link);
    auto* subtype = dynamic_cast<PdfName*>(lastAnnotation(page)->get("Subtype"));
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(std::string(*subtype), "FreeText");

    // /Annots that is no array stays as it is.
    c.openDocument();
    IPdfDict* other = c.drawPage();
    other->put("Annots", new PdfName("odd"));
    c.addPageAnnotation(other);
    EXPECT_NE(dynamic_cast<PdfName*>(other->get("Annots")), nullptr);
}

TEST_F(Annotation, EscapesTheText) {
    c.set({{"annotationtext", "a(b)\\c &p"}, {"annotationappearance", "1 0 0 rg"}});
    IPdfDict* page = c.drawPage();
    c.addPageAnnotation(page);
    IPdfDict* annotation = lastAnnotation(page);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(text(annotation->get("Contents")), "a(b)\\c 1");
    EXPECT_EQ(text(annotation->get("DA")), "1 0 0 rg /Helv 10 Tf");
    auto* stream = dynamic_cast<IPdfStream*>(dynamic_cast<PdfDict*>(annotation->get("AP"))->get("N"));
    EXPECT_NE(streamBody(stream).find("1 0 0 rg /Helv 10 Tf 1 0 0 1 0 22.07 Tm 0 -12.07 Td (a\\(b\\)\\\\c 1) Tj ET Q\n"),
              std::string::npos);
}

TEST_F(Annotation, DocumentWithoutFontRegistry) {
    c.document = std::make_unique<PdfBase>(nullptr, 2048, 16, 48, 4);
    c.set({{"annotationfont", "Times-Roman"}, {"annotationfontheight", "12"}});
    IPdfDict* page = c.document->newPage(612, 792);
    c.addPageAnnotation(page);
    IPdfDict* annotation = lastAnnotation(page);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(text(annotation->get("DA")), "0 0 1 rg /TiRo 12 Tf");
}

} // namespace
