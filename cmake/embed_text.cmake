# Writes a text file into a C++ header as one raw string literal, so that a file such as the
# bridge page's template is edited and read in its own language and still built into the program.
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<variable> -DNAMESPACE=<ns> -P embed_text.cmake
# The literal's delimiter is chosen so that its closing sequence does not occur in the file.
file(READ "${INPUT}" text)
set(delimiter "mh")
set(n 0)
string(FIND "${text}" ")${delimiter}\"" found)
while(NOT found EQUAL -1)
  math(EXPR n "${n} + 1")
  set(delimiter "mh${n}")
  string(FIND "${text}" ")${delimiter}\"" found)
endwhile()
set(content "// Generated from ${INPUT}; edit that file instead.\n#pragma once\n\n#include <string_view>\n\nnamespace ${NAMESPACE} {\ninline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n}  // namespace ${NAMESPACE}\n")
# Rewritten only when it changes, so an unchanged template does not rebuild its users.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
