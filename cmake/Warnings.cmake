# Applied to our own targets only, never to third-party code.
function(vemble_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  if(VEMBLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
