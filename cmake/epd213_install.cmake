# Installs the libraries, the public headers, the CMake package (epd213Config.cmake with the
# imported targets epd213::epd213 and epd213::sim), pkg-config files and the programs.
#   epd213.pc      the API on the backend this build chose (as epd213::epd213)
#   epd213-sim.pc  the API on the simulated board (as epd213::sim)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Walks what a target links (INTERFACE_LINK_LIBRARIES) depth first. Afterwards the global
# properties epd213_walk_order (the project's targets, each after everything it links) and
# epd213_walk_extra (files and system libraries, for the end of a link line) are filled.
function(epd213_walk target)
  get_property(seen GLOBAL PROPERTY epd213_walk_seen)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY epd213_walk_seen ${target})
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep MATCHES "^\\$<INSTALL_INTERFACE:(.*)>$")
      string(REPLACE "\${_IMPORT_PREFIX}" "\${prefix}" file "${CMAKE_MATCH_1}")
      set_property(GLOBAL APPEND PROPERTY epd213_walk_extra "${file}")
    elseif(dep MATCHES "^\\$<" OR NOT dep)
      # build-tree only
    elseif(dep MATCHES "::")
      # an imported target (libpng): it comes in through Requires or find_dependency
    elseif(TARGET ${dep})
      epd213_walk(${dep})
    elseif(IS_ABSOLUTE "${dep}")
      # a library in a folder the linker searches anyway (the real lgpio) goes in as -l<name>
      get_filename_component(folder "${dep}" DIRECTORY)
      get_filename_component(file "${dep}" NAME)
      if(folder IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES AND file MATCHES "^lib(.+)\\.(so|a)$")
        set(dep "-l${CMAKE_MATCH_1}")
      endif()
      set_property(GLOBAL APPEND PROPERTY epd213_walk_extra "${dep}")
    else()
      set_property(GLOBAL APPEND PROPERTY epd213_walk_extra "-l${dep}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY epd213_walk_order ${target})
endfunction()

# The object file with the simulated board's usleep and popen goes in as a file of its own (as
# an archive member the linker could skip it); epd213_sim_interpose.o in the library folder.
install(FILES $<TARGET_OBJECTS:epdsim_interpose> DESTINATION ${CMAKE_INSTALL_LIBDIR}/epd213
        RENAME epd213_sim_interpose.o)

# Every installed archive is named libepd213*.a, so none can be taken for another project's.
function(epd213_prefix_names)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT target MATCHES "^epd213")
      set_target_properties(${target} PROPERTIES OUTPUT_NAME epd213_${target})
    endif()
  endforeach()
endfunction()

# The .pc files find the prefix from where they lie, so an installed tree can be moved
# (and `cmake --install --prefix` works).
file(RELATIVE_PATH pc_prefix_from_pcfiledir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")

set(installed "")
foreach(umbrella IN ITEMS epd213 epd213_sim)
  set_property(GLOBAL PROPERTY epd213_walk_seen "")
  set_property(GLOBAL PROPERTY epd213_walk_order "")
  set_property(GLOBAL PROPERTY epd213_walk_extra "")
  epd213_walk(${umbrella})
  get_property(order GLOBAL PROPERTY epd213_walk_order)
  get_property(extra GLOBAL PROPERTY epd213_walk_extra)
  epd213_prefix_names(${order})
  list(APPEND installed ${order})
  list(REVERSE order)
  set(libs "")
  foreach(target IN LISTS order)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND libs "-l$<TARGET_FILE_BASE_NAME:${target}>")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES extra)
  # Object files go first: what they need comes from the archives after them.
  set(objects ${extra})
  list(FILTER objects INCLUDE REGEX "\\.o$")
  list(FILTER extra EXCLUDE REGEX "\\.o$")
  string(REPLACE ";" " " pc_libs "-L\${libdir};${objects};${libs};${extra}")
  if(umbrella STREQUAL "epd213")
    set(pc_name epd213)
    set(pc_description "C++ API for a 2.13-inch e-paper panel (${EPD213_BACKEND})")
  else()
    set(pc_name epd213-sim)
    set(pc_description "C++ API for a 2.13-inch e-paper panel, on the simulated board")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/epd213.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc.in @ONLY)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/${pc_name}.pc INPUT ${PROJECT_BINARY_DIR}/${pc_name}.pc.in)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
list(REMOVE_DUPLICATES installed)
# Clang's LTO objects are bitcode only: installed archives of them would link with that clang
# alone.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_target_properties(${installed} epdsim_interpose PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF
                                                         INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
endif()

install(TARGETS ${installed} EXPORT epd213Targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/epd213 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT epd213Targets NAMESPACE epd213:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/epd213)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/epd213Config.cmake.in
  ${PROJECT_BINARY_DIR}/epd213Config.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/epd213)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/epd213ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/epd213Config.cmake ${PROJECT_BINARY_DIR}/epd213ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/epd213)

foreach(program IN ITEMS epd_demo epd213_tool epd213-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The kernel door's library, where the installed epd213-sim run looks for it.
if(TARGET epd213-sim)
  install(TARGETS epd213_kernel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/epd213)
endif()
