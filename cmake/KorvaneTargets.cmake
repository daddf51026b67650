# The warnings the engine is held to, beyond -Wall -Wextra -Wpedantic: a shadowed name, a narrowing
# conversion, a C cast or a hidden overload there is a wrong count nobody sees. Clang's -Wconversion
# also warns of every signed index into a vector, which GCC's leaves to -Wsign-conversion; both
# compilers check the same here. The front ends are held to them too (and, in Debug, to -Werror
# with everything else).
function(korvane_engine_warnings target)
  target_compile_options(${target} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU,Clang>:-Wshadow;-Wconversion;-Wold-style-cast;-Wnon-virtual-dtor;-Woverloaded-virtual>"
    "$<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>")
endfunction()

# Each engine folder (the core's and the lab above them) is one static library built from
# every source in it, so that a subsystem's tests link only what that subsystem needs.
function(korvane_core_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(korvane_${name} STATIC ${sources})
  target_include_directories(korvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(korvane_${name} PUBLIC ${ARGN})
  korvane_engine_warnings(korvane_${name})
endfunction()

# One GoogleTest binary per test folder, from every source in it.
function(korvane_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    KORVANE_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    KORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Pyramids the tests keep go to the build's folder, not the user's.
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name}
    ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
endfunction()
