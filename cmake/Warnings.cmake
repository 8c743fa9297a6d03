# Applied to our own targets only, never to third-party code.
function(vemble_warnings target)
  # Clang has no -Wshadow=local; its nearest is the warning for locals shadowing locals.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow-uncaptured-local>
                         -Wnon-virtual-dtor -Wno-missing-field-initializers)
  # Clang checks the lock annotations (platform/ThreadSafety.h); other compilers do not know them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  # GCC 12's optimiser reports overlapping copies inside std::string for "text" + std::string
  # (GCC bug 105651, fixed in 13): a false alarm in every optimised build, never in our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VEMBLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
