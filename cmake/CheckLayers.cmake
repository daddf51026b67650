# Fails when a source file under src/ includes a header of a folder above its own: the engine's
# folders are layers, and each may use only the layers below it. Run with -DSOURCE_DIR=<repo>.
# history (the count history and the watchlist's state) and documents (the saved analysis and the
# report), which both front ends write, sit on the run; the workspace (the work on one loaded file
# that both front ends drive) sits on both of them. The lab, which the window leaves alone, is
# listed last: nothing below it may use it.
set(layers data rules swings scoring search results run history documents workspace lab)
# The front ends sit on top of the whole engine; neither may use the other.
set(front_ends app cli)
# Qt is the window's, the command line's plotting's and the report's; the engine stays free of it.
set(qt_folders app cli/plot documents)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(violations "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND layers ${folder} own_rank)
  list(FIND front_ends ${folder} front_end)
  if(own_rank EQUAL -1 AND front_end EQUAL -1)
    list(APPEND violations "src/${source}: folder '${folder}' is not a known layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
    if(target STREQUAL folder)
      continue()
    endif()
    list(FIND layers ${target} target_rank)
    if(target_rank EQUAL -1)
      list(APPEND violations "src/${source}: includes '${target}/', which is not a layer of the engine")
    elseif(own_rank GREATER -1 AND target_rank GREATER own_rank)
      list(APPEND violations "src/${source}: '${folder}' may not include '${target}/', a layer above it")
    elseif(folder STREQUAL "app" AND target STREQUAL "lab")
      # The lab serves the command line: the window does without it.
      list(APPEND violations "src/${source}: the window may not include 'lab/'")
    endif()
  endforeach()

  get_filename_component(source_folder ${source} DIRECTORY)
  set(qt_allowed FALSE)
  foreach(qt_folder IN LISTS qt_folders)
    if(source_folder STREQUAL qt_folder OR source_folder MATCHES "^${qt_folder}/")
      set(qt_allowed TRUE)
    endif()
  endforeach()
  if(NOT qt_allowed)
    file(STRINGS ${SOURCE_DIR}/src/${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    if(qt_includes)
      list(APPEND violations "src/${source}: includes Qt, which only src/app, src/cli/plot and src/documents may")
    endif()
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n" message)
  message(FATAL_ERROR "Includes that break the layers:\n${message}")
endif()
message(STATUS "${CMAKE_CURRENT_LIST_FILE}: every include points down, the window leaves the lab alone, "
               "and Qt stays in src/app, src/cli/plot and src/documents")
