# Optional parts of the build. Each EPD213_<PART> cache entry is AUTO, ON or OFF:
#   AUTO  built when epd213 is the top-level project and what the part needs is found; a part
#         left out for a missing dependency says so in one status line
#   ON    built, also when epd213 is a subproject; configure fails when a dependency is missing
#   OFF   not built
# After epd213_part(), EPD213_<PART> is a plain ON or OFF in this directory and below (a normal
# variable that shadows the cache entry), so the rest of the build tests it with if().
#
#   epd213_part(<PART> DOC <text> [NEEDS <what to install>] [PACKAGES <pkg>...] [TARGETS <t>...])
# PACKAGES are looked for with find_package(QUIET) only when the part is wanted; the part's
# dependencies are there when every one of TARGETS exists afterwards.
function(epd213_part part)
  cmake_parse_arguments(arg "" "DOC;NEEDS" "PACKAGES;TARGETS" ${ARGN})
  set(name EPD213_${part})
  set(${name} AUTO CACHE STRING "${arg_DOC}: AUTO (when top level and found), ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${${name}}" asked)
  string(TOLOWER "${part}" label)

  set(required OFF)
  if(asked STREQUAL "AUTO")
    set(wanted ${PROJECT_IS_TOP_LEVEL})
  elseif(${name})
    set(wanted ON)
    set(required ON)
  else()
    set(wanted OFF)
  endif()

  if(wanted)
    foreach(package IN LISTS arg_PACKAGES)
      find_package(${package} QUIET)
    endforeach()
    set(missing "")
    foreach(target IN LISTS arg_TARGETS)
      if(NOT TARGET ${target})
        list(APPEND missing ${target})
      endif()
    endforeach()
    if(missing)
      if(required)
        message(FATAL_ERROR "epd213: ${name}=ON, but ${arg_NEEDS} was not found (install it or set ${name}=OFF)")
      endif()
      message(STATUS "epd213: ${label} off: ${arg_NEEDS} not found")
      set(wanted OFF)
    endif()
  endif()
  set(${name} ${wanted} PARENT_SCOPE)
endfunction()
