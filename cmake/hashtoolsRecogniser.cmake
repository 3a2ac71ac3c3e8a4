# hashgen_add_recogniser(target KEYS file PREFIX prefix [IGNORE_CASE] [D 2|3])
#
# Adds to target the recogniser of the keys in file (one a line, a path
# from the current source directory): PREFIXlookup(s, len) and
# PREFIXkey(i), declared in PREFIXlookup.h, which target's sources include.
# The files are made in the build tree at build time, and made again when
# the key file (or hashgen) changes:
#
#   PREFIXlookup.c       the lookup and the keys, compiled into target
#   PREFIXlookup.h       its header
#   PREFIXlookup_hash.c  hashout's function, included by PREFIXlookup.c
#
# IGNORE_CASE makes ASCII letters match in either case (hashgen -I); D
# chooses the number of tables (hashgen -d).  The programs are the
# imported hashtools::hashgen and hashtools::hashout of find_package, or the
# targets hashgen and hashout of the project that builds them.

# Run by the build as a script: hashgen piped into hashout, without a shell.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED HASHTOOLS_RECOGNISER)
  set(args -K "${PREFIX}" -R "${SOURCE}")
  if(FOLD)
    list(APPEND args -I)
  endif()
  if(TABLES)
    list(APPEND args -d "${TABLES}")
  endif()
  execute_process(COMMAND "${HASHGEN}" ${args} COMMAND "${HASHOUT}"
    INPUT_FILE "${KEYS}" OUTPUT_FILE "${HASHFILE}" RESULTS_VARIABLE status)
  if(NOT status STREQUAL "0;0")
    # No stale or partial files for the next build to take as made.
    file(REMOVE "${SOURCE}" "${HASHFILE}")
    string(REGEX REPLACE "\\.c$" ".h" header "${SOURCE}")
    file(REMOVE "${header}")
    message(FATAL_ERROR "hashgen_add_recogniser: hashgen | hashout failed (${status}) on ${KEYS}")
  endif()
  return()
endif()

function(hashgen_add_recogniser target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "IGNORE_CASE" "KEYS;PREFIX;D" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hashgen_add_recogniser: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_KEYS OR NOT DEFINED arg_PREFIX)
    message(FATAL_ERROR "hashgen_add_recogniser(target KEYS file PREFIX prefix [IGNORE_CASE] [D 2|3])")
  endif()
  if(TARGET hashtools::hashgen)
    set(hashgen hashtools::hashgen)
    set(hashout hashtools::hashout)
  elseif(TARGET hashgen AND TARGET hashout)
    set(hashgen hashgen)
    set(hashout hashout)
  else()
    message(FATAL_ERROR "hashgen_add_recogniser: no hashgen: find_package(hashtools) first")
  endif()

  get_filename_component(keys "${arg_KEYS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hashtools_recognisers")
  set(stem "${dir}/${arg_PREFIX}lookup")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  set(fold OFF)
  if(arg_IGNORE_CASE)
    set(fold ON)
  endif()
  add_custom_command(
    OUTPUT "${stem}.c" "${stem}.h" "${stem}_hash.c"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_COMMAND}" -DHASHTOOLS_RECOGNISER=1
      "-DHASHGEN=$<TARGET_FILE:${hashgen}>" "-DHASHOUT=$<TARGET_FILE:${hashout}>"
      "-DKEYS=${keys}" "-DPREFIX=${arg_PREFIX}" "-DSOURCE=${stem}.c" "-DHASHFILE=${stem}_hash.c"
      "-DFOLD=${fold}" "-DTABLES=${arg_D}" -P "${script}"
    DEPENDS "${keys}" ${hashgen} ${hashout} "${script}"
    COMMENT "Generating the recogniser ${arg_PREFIX}lookup from ${arg_KEYS}"
    VERBATIM)
  target_sources(${target} PRIVATE "${stem}.c" "${stem}.h")
  target_include_directories(${target} PRIVATE "${dir}")
  # The function is included, not compiled on its own.
  set_source_files_properties("${stem}.c" PROPERTIES OBJECT_DEPENDS "${stem}_hash.c")
  # The lookup is valid C++ too, for a project without C.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties("${stem}.c" PROPERTIES LANGUAGE CXX)
  endif()
endfunction()
