/*
 * Turns a TIFF tag number into a name for use in messages, by binary search in a constant table. A
 * number the table lacks still gets a word, so a caller can put the result straight into its text
 * without testing it. The search relies on the table's order, which is proved when the code is
 * compiled.
 */
#include "tiff/tiffreader.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tsylib {

namespace {

// Ascending by number, for the binary search.
constexpr std::pair<uint16_t, const char*> tagNames[] = {
    {254, "NewSubFileType"}, {255, "SubFileType"}, {256, "ImageWidth"},
    {257, "ImageLength"}, {258, "BitsPerSample"}, {259, "Compression"},
    {262, "PhotometricInterpretation"}, {263, "Thresholding"}, {264, "CellWidth"},
    {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
    {270, "ImageDescription"}, {271, "Make"}, {272, "Model"},
    {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"},
    {281, "MaxSampleValue"}, {282, "XResolution"}, {283, "YResolution"},
    {284, "PlanarConfiguration"}, {285, "PageName"}, {286, "XPosition"},
    {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"},
    {293, "T6Options"}, {296, "ResolutionUnit"}, {297, "PageNumber"},
    {301, "TransferFunction"}, {305, "Software"}, {306, "DateTime"},
    {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"},
    {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap"},
    {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"},
    {324, "TileOffsets"}, {325, "TileByteCounts"}, {326, "BadFaxLines"},
    {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {332, "InkSet"},
    {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"},
    {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"},
    {340, "SMinSampleValue"}, {341, "SMaxSampleValue"}, {342, "TransferRange"},
    {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLngth"},
    {515, "JPEGStartInterval"}, {517, "JPEGGlosslessPredictors"}, {518, "JPEGPointerTransforms"},
    {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"}, {33432, "Copyright"},
};

// A row added out of order stops the build here, where the search would otherwise miss tags
// silently. Two rows with the same number would still pass, and the search would then return the
// first of them.
static_assert(std::is_sorted(std::begin(tagNames), std::end(tagNames),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

} // namespace

std::string tagName(uint16_t tag) {
    // Finds the first row whose number is not below the tag, which need not be the tag itself: 260
    // lands on the row of 262, and 40000 runs off the end. Hence both tests below, the one for the
    // end first because that position must not be read.
    auto it = std::lower_bound(std::begin(tagNames), std::end(tagNames), tag,
                               [](const auto& entry, uint16_t t) { return entry.first < t; });
    if (it != std::end(tagNames) && it->first == tag)
        return it->second;
    return tag >= 32768 ? "Private" : "Unknown";
}

} // namespace tsylib
