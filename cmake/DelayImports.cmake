# Delay-load import libraries: a DLL imported through one is loaded at the program's first call into
# it, not while the process starts. The program restricts where DLLs load from before that first
# call, so such a DLL, and whatever it loads in turn, never comes from the program's own folder.
#
# delay_import_library(<target> <dll> <definition>) makes <target>, an imported library for <dll>
# (e.g. shell32), from the toolchain's own import library: the names it exports, made into a
# delay-load library by dlltool. The helper that loads the DLL at the first call comes with
# mingw-w64's runtime. A 32-bit call through the import pointer itself (a function declared
# dllimport) reads a pointer that GNU ld leaves zero in a delay-load library, so code that links
# <target> compiles with <definition>, the headers' switch that declares the DLL's functions
# without dllimport: each call then goes through the library's stub, which loads the DLL.

find_program(DELAY_NM NAMES ${CMAKE_CXX_COMPILER_TARGET}-nm i686-w64-mingw32-nm REQUIRED)
find_program(DELAY_DLLTOOL NAMES ${CMAKE_CXX_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool REQUIRED)

function(delay_import_library target dll definition)
  find_library(import_library_${dll} NAMES ${dll} REQUIRED)
  set(import_library ${import_library_${dll}})
  set(folder ${CMAKE_BINARY_DIR}/delay-imports)
  set(def ${folder}/${dll}.def)
  set(library ${folder}/lib${dll}-delay.a)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${DELAY_NM} -g ${import_library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Each function's import pointer, "__imp__Name@N": its exported name, with the stack size that
  # dlltool takes off again (-k).
  string(REGEX MATCHALL "[ \t]I __imp__[^\r\n]+" pointers "${symbols}")
  set(exports "")
  foreach(pointer IN LISTS pointers)
    string(REGEX REPLACE "^[ \t]I __imp__" "" name "${pointer}")
    list(APPEND exports "${name}")
  endforeach()
  list(REMOVE_DUPLICATES exports)
  list(SORT exports)
  if(NOT exports)
    message(FATAL_ERROR "no exports found in ${import_library}")
  endif()
  list(JOIN exports "\n  " lines)
  set(text "LIBRARY ${dll}.dll\nEXPORTS\n  ${lines}\n")
  # Made again only where the exports changed: a library written anew at every configure would
  # relink every program of the build, even while its tests run.
  set(previous "")
  if(EXISTS ${def})
    file(READ ${def} previous)
  endif()
  if(NOT EXISTS ${library} OR NOT previous STREQUAL text)
    file(WRITE ${def} "${text}")
    execute_process(COMMAND ${DELAY_DLLTOOL} -k -d ${def} -D ${dll}.dll -y ${library} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${library} INTERFACE_COMPILE_DEFINITIONS ${definition})
endfunction()
