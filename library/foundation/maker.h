// The maker's texts that every program and document carries, in one place.
#pragma once

namespace tsylib {

inline constexpr const char* makerWebAddress = "https://tessaly.example/";
// The version text of the tool family, shown by the front end and its files.
inline constexpr const char* toolsVersion = "3.0.1 April 4, 2005";
// The Producer entry of every document's Info dictionary.
inline constexpr const char* pdfProductTitle = "Tessaly tsylib PDF library 3.0 (https://tessaly.example/)";

} // namespace tsylib
