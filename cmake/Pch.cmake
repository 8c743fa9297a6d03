# Precompiled headers for the program's own targets.
#
# Under clang, every target of src/ reuses one precompiled header of the standard library and
# nlohmann/json: they are most of what each unit parses, and clang loads a precompiled header
# lazily, so a unit pays little for what it does not use. A precompiled header is only taken by a
# unit compiled with the same options; clang accepts extra definitions (a Qt target's QT_*_LIB),
# GCC silently ignores the header instead, which would cost its build for nothing, so GCC builds
# have none here (the tests have their own, tests/CMakeLists.txt). Names reached only through it
# still need their own #include: the GCC release build, which has none, fails without it.
#
#   vemble_src_pch(<target>...)   the targets reuse the header; built once by vemble_src_pch
option(VEMBLE_PCH "Precompiled headers" ON)

function(vemble_src_pch)
  if(NOT VEMBLE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT TARGET vemble_src_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/src_pch.cpp CONTENT "")
    add_library(vemble_src_pch OBJECT ${CMAKE_BINARY_DIR}/src_pch.cpp)
    target_link_libraries(vemble_src_pch PRIVATE nlohmann_json::nlohmann_json)
    target_precompile_headers(vemble_src_pch PRIVATE
      <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <deque> <functional> <map> <memory>
      <optional> <set> <span> <string> <string_view> <unordered_map> <unordered_set> <utility>
      <variant> <vector> <nlohmann/json.hpp>)
    vemble_warnings(vemble_src_pch)
  endif()
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM vemble_src_pch)
  endforeach()
endfunction()
