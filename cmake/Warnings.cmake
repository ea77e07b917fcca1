# uninstall_warnings(<target>...): our own code builds without a warning at -Wall -Wextra, and
# -Werror keeps it so. Applied to each target of ours, never to the whole tree: third-party code
# built here (GoogleTest) keeps its own flags, and a new compiler's new warning there is not ours to
# fix. scripts/check.sh fails where one of our sources is compiled without them.
function(uninstall_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror>")
  endforeach()
endfunction()
