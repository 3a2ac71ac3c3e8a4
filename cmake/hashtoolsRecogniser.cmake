# hashgen_add_recogniser(target KEYS file PREFIX prefix [IGNORE_CASE] [D 2|3])
#
# Adds to target the recogniser of the keys in file (one a line, a path
# from the current source directory): PREFIXlookup(s, len) and
# PREFIXkey(i), declared in NAME.h, which target's sources include.  NAME
# is the prefix without its last underscore (kw_ gives kw.c and kw.h, as
# hashgen -K kw_ -R kw.c does), or lookup for an empty prefix.  The files
# are made in the build tree at build time, and made again when the key
# file (or hashgen) changes.
#
# IGNORE_CASE makes ASCII letters match in either case (hashgen -I).  D,
# the tables of hashgen's function, is taken and has no effect: the
# recogniser has a hash of its own.  The program is the imported
# hashtools::hashgen of find_package, or the target hashgen of the project
# that builds it.

# Run by the build as a script: hashgen with the key file on its input,
# without a shell.  A hashgen that fails removes what it wrote.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED HASHTOOLS_RECOGNISER)
  # An empty prefix is hashgen's own: an empty argument would be lost.
  set(args -R "${SOURCE}")
  if(NOT PREFIX STREQUAL "")
    list(PREPEND args -K "${PREFIX}")
  endif()
  if(FOLD)
    list(APPEND args -I)
  endif()
  execute_process(COMMAND "${HASHGEN}" ${args} INPUT_FILE "${KEYS}" RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "hashgen_add_recogniser: hashgen failed (${status}) on ${KEYS}")
  endif()
  return()
endif()

function(hashgen_add_recogniser target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "IGNORE_CASE" "KEYS;PREFIX;D" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hashgen_add_recogniser: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # PREFIX "" leaves arg_PREFIX undefined before CMake 3.31.
  if(NOT DEFINED arg_PREFIX AND ARGC GREATER 2)
    math(EXPR last "${ARGC} - 2")
    foreach(i RANGE 1 ${last})
      math(EXPR next "${i} + 1")
      if(ARGV${i} STREQUAL "PREFIX" AND "${ARGV${next}}" STREQUAL "")
        set(arg_PREFIX "")
      endif()
    endforeach()
  endif()
  if(NOT arg_KEYS OR NOT DEFINED arg_PREFIX)
    message(FATAL_ERROR "hashgen_add_recogniser(target KEYS file PREFIX prefix [IGNORE_CASE] [D 2|3])")
  endif()
  if(TARGET hashtools::hashgen)
    set(hashgen hashtools::hashgen)
  elseif(TARGET hashgen)
    set(hashgen hashgen)
  else()
    message(FATAL_ERROR "hashgen_add_recogniser: no hashgen: find_package(hashtools) first")
  endif()

  get_filename_component(keys "${arg_KEYS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "_$" "" name "${arg_PREFIX}")
  if(name STREQUAL "")
    set(name lookup)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hashtools_recognisers")
  set(stem "${dir}/${name}")
  set(fold OFF)
  if(arg_IGNORE_CASE)
    set(fold ON)
  endif()
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  add_custom_command(
    OUTPUT "${stem}.c" "${stem}.h"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_COMMAND}" -DHASHTOOLS_RECOGNISER=1 "-DHASHGEN=$<TARGET_FILE:${hashgen}>"
      "-DKEYS=${keys}" "-DPREFIX=${arg_PREFIX}" "-DSOURCE=${stem}.c" "-DFOLD=${fold}" -P "${script}"
    DEPENDS "${keys}" ${hashgen} "${script}"
    COMMENT "Generating the recogniser ${arg_PREFIX}lookup from ${arg_KEYS}"
    VERBATIM)
  target_sources(${target} PRIVATE "${stem}.c" "${stem}.h")
  target_include_directories(${target} PRIVATE "${dir}")
  # The lookup is valid C++ too, for a project without C.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties("${stem}.c" PROPERTIES LANGUAGE CXX)
  endif()
endfunction()
