# Fails when a .h or .cpp file under src/ or tests/ differs from what the repository's
# .clang-format makes of it. Run with -DSOURCE_DIR=<repo> -DCLANG_FORMAT=<clang-format>.
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/tests/*.cpp)
list(SORT sources)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Files above differ from .clang-format; run clang-format -i on them")
endif()
list(LENGTH sources count)
message(STATUS "${count} files as .clang-format makes them")
