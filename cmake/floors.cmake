# musicbox_floor(NAME [SOURCES file...] HEADERS header... [LINKS target...]
#                [PRIVATE_LINKS target...])
#
# A static library for one floor of the program (an interface library when it has no
# sources). LINKS are floors its headers build on, seen by whoever uses it; PRIVATE_LINKS
# are seen by its own sources only. Its HEADERS (paths under src/) are linked
# into a folder of its own in the build tree, and that folder is its one include directory:
# a target sees the headers of its floor and of the floors it links, and no others, so an
# include that climbs a floor fails to compile. Sources include every header by its path
# under src/ ("frame/host.h"), never by a bare name.
function(musicbox_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 FLOOR "" "" "SOURCES;HEADERS;LINKS;PRIVATE_LINKS")
  set(folder ${CMAKE_BINARY_DIR}/floors/${name})
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS FLOOR_HEADERS)
    get_filename_component(subfolder ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder}/${subfolder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${folder}/${header} SYMBOLIC)
  endforeach()
  if(NOT FLOOR_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${folder})
    target_link_libraries(${name} INTERFACE ${FLOOR_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${FLOOR_SOURCES})
  target_include_directories(${name} PUBLIC ${folder})
  target_link_libraries(${name} PUBLIC ${FLOOR_LINKS} PRIVATE ${FLOOR_PRIVATE_LINKS})
endfunction()
