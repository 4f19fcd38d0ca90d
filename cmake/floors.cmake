# musicbox_floor(NAME SOURCES file... HEADERS header... [LINKS target...])
#
# A static library for one floor of the program. Its HEADERS (paths under src/) are linked
# into a folder of its own in the build tree, and that folder is its one include directory:
# a target sees the headers of its floor and of the floors it links, and no others, so an
# include that climbs a floor fails to compile. Sources include every header by its path
# under src/ ("frame/host.h"), never by a bare name.
function(musicbox_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 FLOOR "" "" "SOURCES;HEADERS;LINKS")
  set(folder ${CMAKE_BINARY_DIR}/floors/${name})
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS FLOOR_HEADERS)
    get_filename_component(subfolder ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder}/${subfolder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${folder}/${header} SYMBOLIC)
  endforeach()
  add_library(${name} STATIC ${FLOOR_SOURCES})
  target_include_directories(${name} PUBLIC ${folder})
  if(FLOOR_LINKS)
    target_link_libraries(${name} PUBLIC ${FLOOR_LINKS})
  endif()
endfunction()
