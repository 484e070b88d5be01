# Turns the fourteen standard fonts' metric files into one C++ source of raw string
# literals. Run in script mode:
#   cmake -DAFM_DIR=<folder> -DOUTPUT=<file.cpp> -P embed_afm.cmake
# Every file is cleaned (CR bytes and the final Ctrl-Z dropped) and must match its
# known MD5 afterwards, so the widths we measure with never change silently.

if(NOT AFM_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "embed_afm.cmake needs -DAFM_DIR=<folder> and -DOUTPUT=<file>")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/standardafm.cmake")

string(ASCII 13 _cr)
string(ASCII 26 _ctrlz)
set(_delim "tsyafm")

set(_body "")
set(_table "")
set(_index 0)
foreach(_entry IN LISTS TSY_STANDARD_AFM)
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
