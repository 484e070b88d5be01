// The maker's texts that every program and document carries, in one place.
#pragma once

namespace tsylib {

inline constexpr const char* makerWebAddress = "https://tessaly.example/";
// The version text of the tool family, shown by the front end and its files.
inline constexpr const char* toolsVersion = "3.0.1 April 4, 2005";
// The Producer entry of every document's Info dictionary.
inline constexpr const char* pdfProductTitle = "Tessaly tsylib PDF library 3.0 (https://tessaly.example/)";
// The Producer entry of a document made through the shared library's C
// interface, and the version texts that interface reports.
inline constexpr const char* dllProducer = "Tessaly DLL (https://tessaly.example/)";
inline constexpr const char* dllVersionNumber = "3.0.1";
inline constexpr const char* dllVersionDate = "April 4, 2005";

} // namespace tsylib
