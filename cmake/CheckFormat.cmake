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
# The documents are Markdown: docs/.clang-format keeps the C++ formatter's hands off them, should
# anyone run it over the whole tree.
file(GLOB documents ${SOURCE_DIR}/docs/*.md)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${documents}
                WORKING_DIRECTORY ${SOURCE_DIR}/docs
                RESULT_VARIABLE documents_result)
if(NOT documents_result EQUAL 0)
  message(FATAL_ERROR "clang-format would change the Markdown above: docs/.clang-format must disable it")
endif()
list(LENGTH sources count)
message(STATUS "${count} files as .clang-format makes them")
