# Fails when the library LIB defines an external symbol outside namespace epd213. Weak
# definitions that every program shares and no program can name are allowed: the standard
# library's templates (emitted where an inline member is not inlined) and the type information
# of function types (emitted by the undefined-behaviour sanitizer).
execute_process(COMMAND ${NM} -g -C --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(bad "")
set(count 0)
foreach(line ${lines})
  # "<address> <type> <name>" (the address is dashes in LLVM bitcode objects); archive member
  # headers and blank lines have no type.
  if(NOT line MATCHES "^[0-9a-fA-F-]+ ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  math(EXPR count "${count} + 1")
  if(name MATCHES "^epd213::")
    continue()
  endif()
  # The function's own name: what precedes its parameter list, after any return type.
  string(REGEX REPLACE "\\(.*" "" head "${name}")
  if(type MATCHES "^[WVu]$" AND (head MATCHES "(^|[ *&])(std|__gnu_cxx)::" OR name MATCHES "^typeinfo (name )?for "))
    continue()
  endif()
  list(APPEND bad "${type} ${name}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no defined symbols found in ${LIB}")
endif()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "symbols outside namespace epd213:\n${bad}")
endif()
message(STATUS "${count} defined symbols, none a name of ours outside namespace epd213")
