# zarvoth_memory_map(NAME VAR): VAR := the value that boot/memory_map.h gives NAME, so that
# build files take the fixed addresses from the one header that writes them.
function(zarvoth_memory_map name var)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../boot/memory_map.h line REGEX "^#define ${name} ")
  if(NOT line MATCHES "^#define ${name} +([0-9a-fA-Fx]+)")
    message(FATAL_ERROR "boot/memory_map.h defines no ${name}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
