include(GoogleTest)
# Helpers shared by every subsystem folder.
#
# engine_library(NAME [DEPENDS lib...] [PUBLIC_LINK lib...])
#   One static library from every .cpp in the calling folder (recursively).
#   Sources under a main/ subfolder are left out (program entry points); a
#   folder of headers only makes an interface library.
#   Headers are included as "<folder>/<file>.h" from the source root.
#   In the folders after render/ in ENGINE_SUBSYSTEMS, one generated source
#   includes every public header (all but *_internal.h and internal/) and
#   fails to compile if that pulls in GL or SDL: those stay in the .cpp files.
# engine_test(NAME [DEPENDS lib...] [LABELS label...])
#   One GoogleTest program from every .cpp in the calling folder, registered
#   with ctest; label "gl" runs it under SDL's offscreen video driver on
#   Mesa's software renderer (one label per program).

function(engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC_LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Program entry points live in a main/ subfolder and are not library code.
  list(FILTER sources EXCLUDE REGEX "/main/[^/]*$")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_PUBLIC_LINK})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_PUBLIC_LINK})
  engine_header_check(${name})
endfunction()

function(engine_header_check name)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  list(FIND ENGINE_SUBSYSTEMS ${folder} rank)
  list(FIND ENGINE_SUBSYSTEMS render render_rank)
  if(rank LESS_EQUAL render_rank)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "(_internal\\.h$|/internal/)")
  list(SORT headers)
  set(text "// Generated: the public headers of ${folder}/ compile without GL and SDL.\n")
  foreach(header ${headers})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  string(APPEND text "#if defined(GL_VERSION_1_1) || defined(__gl_h_)\n"
    "#error \"a public header of ${folder}/ pulls in GL: include render/opengl.h in the .cpp files that draw\"\n"
    "#endif\n#ifdef SDL_h_\n#error \"a public header of ${folder}/ pulls in SDL, which stays in platform/\"\n#endif\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_public_headers.cpp CONTENT "${text}")
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_public_headers.cpp)
endfunction()

function(engine_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own is another test program.
  file(GLOB_RECURSE subprograms ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subprograms})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    ENGINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ENGINE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp)
  if("gl" IN_LIST ARG_LABELS)
    target_compile_definitions(${target} PRIVATE ENGINE_GL_TEST=1)
  endif()
  # Each test case runs as its own ctest entry, so ctest -j spreads them.
  set(label ${name})
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()
