// What the bingo and maze settings readers share: the generators' paper names,
// numbers read as the C library's strtod reads them, and the loading of a
// generator's profile file. A setting is stored first and checked after, so a
// failure names the first bad value in the reader's order.
#pragma once

#include "foundation/tsyini.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tsylib {

// The paper code of a name in the generators' form: the whole text upper-cased,
// nothing trimmed or split off: LETTER 1, LEGAL 2, EXECUTIVE 3, LEDGER 4, A0 to
// A10 10 to 20. Anything else, CUSTOM included, throws Exception "Invalid media
// type specified".
uint8_t generatorPaperCode(const std::string& name);

// The number at the start of the text (as readDecimal reads it) cut toward zero
// to a whole number; beyond the 32-bit range it saturates, so a huge count
// stays huge instead of wrapping to a small or negative one.
int32_t readTruncatedWhole(std::string_view text);

// Stores the profile's number under key as a float in target, then throws
// EDataVerifyError(message) unless low <= target <= high.
void readFloatSetting(IniProfile& profile, const char* key, float& target, float low, float high,
                      const char* message);

// Enters each key's default text into the profile, replacing what it held.
void enterDefaults(IniProfile& profile, std::initializer_list<std::pair<const char*, const char*>> defaults);

// The four page margins in the readers' order (left, right, top, bottom),
// each 0 to 7200 points with its own message.
void readPageMargins(IniProfile& profile, float& left, float& right, float& top, float& bottom);

// Loads the profile file fileName, found as every program finds its profile
// (findProfile: WINDIR, the user's configuration folder, programDirectory),
// under profileName over what the map already holds. EFOpenError names the
// program-directory path when no candidate exists.
void loadGeneratorProfile(IniProfile& profile, const std::string& fileName,
                          const std::string& programDirectory, const std::string& profileName);

} // namespace tsylib
