# The program's libraries as the test programs and benchmarks link them.
#
# Linked statically, every test program linked its own copy of the whole program again. Where the
# tests are built, the program's static libraries are instead linked once, whole, into one shared
# library that the test programs and benchmarks link, so each of their links holds only their own
# objects. The program and the processes the X11 tests start many times (that test program, which
# starts itself as the window-making helper, and the practice driver) stay static: loading the
# shared library costs each start more than their link once.
#
#   vemble_test_libs(<library>...)   makes the shared library of those static libraries
#   vemble_linked(<out> <item>...)   the items, with the program's libraries replaced by it
option(VEMBLE_SHARED_TEST_LIBS "Tests and benchmarks link the program's libraries as one shared library" ON)

function(vemble_test_libs)
  set_property(GLOBAL PROPERTY VEMBLE_PROGRAM_LIBS ${ARGN})
  if(NOT VEMBLE_SHARED_TEST_LIBS OR NOT VEMBLE_TESTS)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test_libs.cpp CONTENT "")
  add_library(vemble_test_libs SHARED ${CMAKE_BINARY_DIR}/test_libs.cpp)
  set_target_properties(vemble_test_libs PROPERTIES OUTPUT_NAME vemble-test-libs)
  target_link_libraries(vemble_test_libs PRIVATE -Wl,--whole-archive ${ARGN} -Wl,--no-whole-archive)
  # What the libraries' own headers need of their users.
  target_link_libraries(vemble_test_libs PUBLIC nlohmann_json::nlohmann_json Qt6::Widgets
                                                PkgConfig::XCB Threads::Threads)
endfunction()

function(vemble_linked out)
  get_property(program_libs GLOBAL PROPERTY VEMBLE_PROGRAM_LIBS)
  set(result)
  foreach(item IN LISTS ARGN)
    if(TARGET vemble_test_libs AND item IN_LIST program_libs)
      set(item vemble_test_libs)
    endif()
    list(APPEND result ${item})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
