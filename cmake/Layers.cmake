# A layer of the program: a static library of its own folder, whose headers are included by path
# ("ownership/FileRules.h"). Its include folder, made in the build tree, holds only a link to that
# one folder, so that only the libraries that link the layer can include its headers: a layer that
# reaches up or sideways does not compile.
#
# add_layer(<target> <include path> <folder> <sources>...): <include path> is how includes name the
# folder ("ownership", "toolkit/base"); <folder> is where it lies in the source tree; the sources are
# named relative to it. A layer is our code: it compiles with our warnings (cmake/Warnings.cmake).
function(add_layer target include_path folder)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  add_library(${target} STATIC ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${include_path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${include_path} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  uninstall_warnings(${target})
endfunction()

# windowless_layers(<target>...): each of these layers calls no function of user32, gdi32 or
# comctl32 (cmake/NoWindowCalls.cmake, run once each is built): the build fails where one does.
function(windowless_layers)
  set(imports ${import_library_user32} ${import_library_gdi32} ${import_library_comctl32})
  foreach(target IN LISTS ARGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DNM=${DELAY_NM} "-DIMPORTS=${imports}"
              -P ${PROJECT_SOURCE_DIR}/cmake/NoWindowCalls.cmake
      VERBATIM)
  endforeach()
endfunction()
