include(GoogleTest)
# Helpers shared by every subsystem folder.
#
# engine_library(NAME [TOPICS sub...] [DEPENDS lib...] [PUBLIC_LINK lib...] [ALONE file...])
#   One static library from every .cpp in the calling folder (recursively),
#   compiled in unity batches of ENGINE_UNITY_LIB_BATCH sources (see
#   engine_test for what that asks of the sources; ALONE as there).
#   TOPICS names the folder's topic subfolders, lowest first: a topic
#   includes only its own and earlier topics, the folder's root files
#   include them all (tools/check-layers keeps it so).
#   Sources under a main/ subfolder are left out (program entry points); a
#   folder of headers only makes an interface library.
#   Headers are included as "<folder>/<file>.h" from the source root.
#   In the folders after render/ in ENGINE_SUBSYSTEMS, one generated source
#   includes every public header (all but *_internal.h and internal/) and
#   fails to compile if that pulls in GL or SDL: those stay in the .cpp files.
# engine_test(NAME [DEPENDS lib...] [LABELS label...] [ALONE file...])
#   One GoogleTest program from every .cpp in the calling folder, registered
#   with ctest; label "gl" runs it under SDL's offscreen video driver on
#   Mesa's software renderer (one label per program). The sources compile
#   in unity batches (option ENGINE_UNITY, ENGINE_UNITY_TEST_BATCH files to one
#   compiler run, in their sorted order): a test source spends most of its
#   compile time on the engine headers it includes, which a batch reads
#   once. Names at file scope (anonymous namespaces, static functions,
#   using-declarations) must therefore not clash with those of another
#   source of the same program; a source that cannot help it is named
#   after ALONE (its path relative to the folder) and compiles on its own.
#   In the default
#   RelWithDebInfo build test sources compile with -O0 and line tables
#   (-g1): they are built far more often than stepped through, their own
#   code runs for a small part of a test's time, and the engine libraries
#   they test keep the build's -O2 (so results that must not depend on the
#   optimisation level are still compared against -O2 code). A Debug build
#   compiles them with -O0 -g like everything else.
# engine_use_pch(TARGET std|test)
#   Compiles TARGET with the shared precompiled headers (option ENGINE_PCH):
#   "std" the standard headers most sources include, "test" those and
#   GoogleTest. Libraries and tests use them already; bench/ calls it.

# Standard headers that most sources include; precompiled once and shared
# by every library (each source still includes what it uses).
set(ENGINE_PCH_STD
  <algorithm> <array> <atomic> <cctype> <cerrno> <charconv> <chrono> <climits> <cmath> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <exception> <functional> <iterator> <limits> <map> <memory> <mutex> <numbers>
  <optional> <span> <stdexcept> <string> <string_view> <tuple> <type_traits> <unordered_map> <utility>
  <variant> <vector>)
# Test programs in a RelWithDebInfo build (see engine_test).
set(ENGINE_TEST_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O0;-g1>")

# Tests add GoogleTest (gmock, which few tests use, costs more to load than
# to parse where it is used).
set(ENGINE_PCH_TEST ${ENGINE_PCH_STD} <gtest/gtest.h>)

# pkg-config's SDL flags define _REENTRANT, which glibc has long ignored
# (g++ selects the GNU feature set already); dropped from an imported target
# so that every target compiles with the same macros and shares one
# precompiled header.
function(engine_drop_reentrant imported)
  get_target_property(options ${imported} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -D_REENTRANT)
    set_target_properties(${imported} PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
  endif()
endfunction()

function(engine_use_pch target kind)
  if(NOT ENGINE_PCH)
    return()
  endif()
  set(pch engine_pch_${kind})
  if(NOT TARGET ${pch})
    # An empty library whose only job is to build the precompiled header with
    # the same flags as the targets that reuse it.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${pch}.cpp CONTENT "// Builds the precompiled ${kind} headers.\n")
    add_library(${pch} STATIC ${CMAKE_BINARY_DIR}/${pch}.cpp)
    if(kind STREQUAL "test")
      target_link_libraries(${pch} PRIVATE GTest::gtest)
      target_compile_options(${pch} PRIVATE ${ENGINE_TEST_OPTIONS})
      target_precompile_headers(${pch} PRIVATE ${ENGINE_PCH_TEST})
    else()
      target_precompile_headers(${pch} PRIVATE ${ENGINE_PCH_STD})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  # libstdc++ switches three warnings off around its character copies with
  # diagnostic pragmas, which g++ before 13 does not keep in a precompiled
  # header: their false positives would then reach every std::string user.
  # The same switches for the whole target; an ENGINE_PCH=OFF build keeps them.
  set(gcc12 $<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>)
  target_compile_options(${target} PRIVATE
    "$<${gcc12}:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
endfunction()

function(engine_library name)
  cmake_parse_arguments(ARG "" "" "TOPICS;DEPENDS;PUBLIC_LINK;ALONE" ${ARGN})
  foreach(topic ${ARG_TOPICS})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${topic})
      message(FATAL_ERROR "engine_library(${name}): no topic folder ${topic}/")
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Program entry points live in a main/ subfolder and are not library code.
  list(FILTER sources EXCLUDE REGEX "/main/[^/]*$")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_PUBLIC_LINK})
    return()
  endif()
  if(ENGINE_UNITY)
    # C sources compile on their own, C++ sources in batches.
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    list(FILTER sources EXCLUDE REGEX "\\.c$")
    engine_unity_batches(${name} sources "${ARG_ALONE}" ${ENGINE_UNITY_LIB_BATCH})
    list(APPEND sources ${c_sources})
  endif()
  add_library(${name} STATIC ${sources})
  # The sources compiled alone, for a copy built with other flags (tests/mapgen).
  set_target_properties(${name} PROPERTIES ENGINE_ALONE "${ARG_ALONE}")
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  engine_unity_options(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_PUBLIC_LINK})
  engine_use_pch(${name} std)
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
    "#error \"a public header of ${folder}/ pulls in GL: include render/context/opengl.h in the .cpp files that draw\"\n"
    "#endif\n#ifdef SDL_h_\n#error \"a public header of ${folder}/ pulls in SDL, which stays in platform/\"\n#endif\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_public_headers.cpp CONTENT "${text}")
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_public_headers.cpp)
endfunction()

# The environment every test program starts in (tests/support/test_env.cpp),
# compiled once for the programs that draw (ENGINE_GL_TEST) and once for the
# rest; object libraries, so that its static set-up is linked in unasked.
function(engine_test_env)
  foreach(kind "" "_gl")
    set(target engine_test_env${kind})
    if(TARGET ${target})
      continue()
    endif()
    add_library(${target} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp)
    target_link_libraries(${target} PUBLIC platform)
    target_compile_definitions(${target} PRIVATE ENGINE_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
    # Optimised, unlike the test sources: it shares the libraries' precompiled
    # header, and the standard-library members it holds out of line are the
    # copies that a program's linker may keep for every caller (the frame
    # allocation test names a block's owner by them).
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
    engine_use_pch(${target} std)
    if(kind STREQUAL "_gl")
      target_compile_definitions(${target} PRIVATE ENGINE_GL_TEST=1)
    endif()
  endforeach()
endfunction()

# engine_unity_batches(TARGET SOURCES_VAR ALONE SIZE)
#   Replaces the list in SOURCES_VAR by batch files of SIZE sources each, in list order, plus the sources named in ALONE (file names
#   relative to the current source folder), which compile on their own. A
#   batch includes its sources by their path from the source root, never an
#   absolute one, so the same batch compiles to the same object in every
#   checkout and a shared compiler cache serves them all. A batch file is
#   rewritten only when its list changes.
function(engine_unity_batches target sources_var alone size)
  set(batched ${${sources_var}})
  set(singles)
  foreach(file ${alone})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${target}: no source ${file} to compile alone")
    endif()
    list(REMOVE_ITEM batched ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(APPEND singles ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(batches)
  set(text "")
  set(count 0)
  set(index 0)
  list(LENGTH batched total)
  set(seen 0)
  foreach(source ${batched})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL size OR seen EQUAL total)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Compiles these sources together.\n${text}" @ONLY)
      list(APPEND batches ${batch})
      set(text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${sources_var} ${batches} ${singles} PARENT_SCOPE)
endfunction()

# engine_unity_options(TARGET)
#   What a target compiled in unity batches needs.
function(engine_unity_options target)
  if(NOT ENGINE_UNITY)
    return()
  endif()
  # The batches include their sources by the path from the source root.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  # g++ warns of a type in an anonymous namespace used by another as soon as
  # its source is included rather than compiled: in a batch that is every
  # source.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

function(engine_test name)
  engine_test_env()
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS;LABELS;ALONE" ${ARGN})
  # Seconds each test case may take; a program of long cases sets more.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own is another test program.
  file(GLOB_RECURSE subprograms ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subprograms})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(target test_${name})
  if(ENGINE_UNITY)
    engine_unity_batches(${target} sources "${ARG_ALONE}" ${ENGINE_UNITY_TEST_BATCH})
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Paths relative to the source root only: an absolute one would make every
  # test object differ between checkouts (tests/support/test_paths.h).
  file(RELATIVE_PATH data_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/data)
  target_compile_definitions(${target} PRIVATE ENGINE_TEST_DATA_DIR="${data_dir}")
  engine_use_pch(${target} test)
  target_compile_options(${target} PRIVATE ${ENGINE_TEST_OPTIONS})
  engine_unity_options(${target})
  if("gl" IN_LIST ARG_LABELS)
    target_compile_definitions(${target} PRIVATE ENGINE_GL_TEST=1)
    target_link_libraries(${target} PRIVATE engine_test_env_gl)
  else()
    target_link_libraries(${target} PRIVATE engine_test_env)
  endif()
  # Each test case runs as its own ctest entry, so ctest -j spreads them.
  set(label ${name})
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT})
endfunction()
