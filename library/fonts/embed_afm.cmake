# Turns the fourteen standard fonts' metric files into one C++ source of raw string
# literals. Run in script mode:
#   cmake -DAFM_DIR=<folder> -DOUTPUT=<file.cpp> -P embed_afm.cmake
# Every file is cleaned (CR bytes and the final Ctrl-Z dropped) and must match its
# known MD5 afterwards, so the widths we measure with never change silently.

if(NOT AFM_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "embed_afm.cmake needs -DAFM_DIR=<folder> and -DOUTPUT=<file>")
endif()

# font name, file, MD5 after cleaning; in the order the registry looks names up
set(_fonts
  "Courier|com|3841b06ef67fd95cfabb6a800dbbc61e"
  "Courier-Bold|cob|d38e7913515423c57deeea75d6990ddc"
  "Courier-BoldOblique|cobo|94e23ad2e584d28d7f789b2e226c47bc"
  "Courier-Oblique|coo|409c72926c5487d5133395dc8beccf24"
  "Helvetica|hv|efc12090c87e9c86ab40d0919f843547"
  "Helvetica-Bold|hvb|c9bedaf857609a2c8d9771c0d6033590"
  "Helvetica-BoldOblique|hvbo|a1fbd86b2c3e2c5e039b6f5e4f535a14"
  "Helvetica-Oblique|hvo|630a8dbd9d2075a4dac7b08461a86e86"
  "Times-Roman|tir|0df26246591c886dfd4c1d48df644d90"
  "Times-Bold|tib|ecc2792695c8641952b885522b40d6ea"
  "Times-Italic|tii|bec5cee8b8010f4e4aaba6f5b68907ba"
  "Times-BoldItalic|tibi|f79550ab9f7f2c701deed9446faa133c"
  "ZapfDingbats|zd|9776c69e76a62a95f165649d9a8c5984"
  "Symbol|sy|583a5d5c74c9521211779f77af02e1c1"
)

string(ASCII 13 _cr)
string(ASCII 26 _ctrlz)
set(_delim "tsyafm")

set(_body "")
set(_table "")
set(_index 0)
foreach(_entry IN LISTS _fonts)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _md5)
  set(_path "${AFM_DIR}/${_file}.afm")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "Font metrics file ${_path} (${_name}) is missing; install the enscript package or set TSY_AFM_DIR")
  endif()
  file(READ "${_path}" _text)
  string(REPLACE "${_cr}" "" _text "${_text}")
  string(LENGTH "${_text}" _len)
  if(_len GREATER 0)
    math(EXPR _last "${_len} - 1")
    string(SUBSTRING "${_text}" ${_last} 1 _tail)
    if(_tail STREQUAL _ctrlz)
      string(SUBSTRING "${_text}" 0 ${_last} _text)
    endif()
  endif()
  string(MD5 _sum "${_text}")
  if(NOT _sum STREQUAL _md5)
    message(FATAL_ERROR "Font metrics file ${_path} (${_name}) has MD5 ${_sum} after cleaning, expected ${_md5}")
  endif()
  string(FIND "${_text}" ")${_delim}\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "Font metrics file ${_path} cannot be embedded as a raw string")
  endif()
  string(APPEND _body "static const char afm${_index}[] = R\"${_delim}(${_text})${_delim}\";\n\n")
  string(APPEND _table "    {\"${_name}\", afm${_index}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()

set(_out "// Generated from the standard fonts' metric files; do not edit.\n")
string(APPEND _out "#include \"fonts/builtintexts.h\"\n\nnamespace tsylib {\n\n")
string(APPEND _out "${_body}")
string(APPEND _out "const BuiltinFontText builtinFontTexts[builtinFontCount] = {\n${_table}};\n\n} // namespace tsylib\n")

# Write through a temporary name so an interrupted run never leaves half a file.
file(WRITE "${OUTPUT}.tmp" "${_out}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
