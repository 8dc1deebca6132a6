# Fails when the archive LIB defines an external symbol outside namespace epd213: a user's
# program must be free to use any other name. Allowed besides epd213::... are the compilers'
# own weak helpers, whose names are reserved to the implementation: the DWARF references to the
# C++ personality routine and to caught types' type information (DW.ref.*, GCC; a dot cannot
# appear in a C or C++ name) and __clang_call_terminate (clang),
# the sanitizers' instrumentation symbols in sanitizer builds, and weak (W, V) instantiations
# of the standard library's inline templates (std::optional, std::atomic in unoptimised
# builds) and weak type information (UBSan's function checks), which every object may emit
# and the linker merges; their mangled names are reserved to the implementation. So is the
# placement operator new and delete of <new>, which unoptimised builds emit weak.
execute_process(COMMAND ${NM} --defined-only -g ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(bad "")
set(count 0)
foreach(line ${lines})
  # "address type name" (the address is dashes in LLVM bitcode objects): members' headers
  # ("file.o:") and blank lines have no type.
  if(NOT line MATCHES "^[0-9a-fA-F-]* *([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  math(EXPR count "${count} + 1")
  # Mangled names: epd213's own (functions, members with their cv- and ref-qualifiers, local
  # statics and their guards, vtables, type information), and weak instantiations from
  # namespace std (St, and the abbreviations Sa, Sb, Ss, Si, So, Sd) or __gnu_cxx.
  if(name MATCHES "^_Z(GV|TV|TI|TS|TH|TW)?Z?N[VKRO]*6epd213"
     OR name MATCHES "^DW\\.ref\\."
     OR name STREQUAL "__clang_call_terminate" OR name MATCHES "^__(asan|ubsan|odr_asan|sancov)"
     OR (type MATCHES "^[WV]$" AND name MATCHES "^_Z(N[VKRO]*)?(S[tabsiod]|9__gnu_cxx)")
     OR (type MATCHES "^[WV]$" AND name MATCHES "^_ZT[IS]")
     OR (type STREQUAL "W" AND name MATCHES "^_Z(n[wa]mPv|d[la]PvS_)$"))
    continue()
  endif()
  list(APPEND bad "${line}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no symbols read from ${LIB}")
endif()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "names outside epd213:: in ${LIB}:\n${bad}")
endif()
message(STATUS "${count} external symbols, all in epd213:: or the implementation's")
