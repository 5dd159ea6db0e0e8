# Shared build settings of every Tessaro target.

add_library(tessaro_options INTERFACE)
target_compile_options(tessaro_options INTERFACE -Wall -Wextra)
target_compile_definitions(tessaro_options INTERFACE QT_NO_FOREACH QT_NO_URL_CAST_FROM_STRING)
target_include_directories(tessaro_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

if(TESSARO_SANITIZE)
  set(TESSARO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${TESSARO_SANITIZER_FLAGS})
  add_link_options(${TESSARO_SANITIZER_FLAGS})
  # Added to every executable of this build: leak tracking starts after the libraries have loaded.
  set(TESSARO_SANITIZER_SOURCES ${CMAKE_SOURCE_DIR}/tests/sanitizers/LeakCheckSetup.cpp)
endif()

# ThreadSanitizer, for the thread and timer tests (not run in CI; cannot be combined with the
# sanitizers above).
option(TESSARO_TSAN "Build with ThreadSanitizer" OFF)
if(TESSARO_TSAN)
  if(TESSARO_SANITIZE)
    message(FATAL_ERROR "TESSARO_TSAN and TESSARO_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# tessaro_add_library(<name> [SOURCES_FROM <dir>...] [LINKS <targets>...])
# A library made of every .cpp file of its folder and its sub-folders (and of the extra folders
# named), so that adding a unit to a subsystem never touches the build files.
function(tessaro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES_FROM;LINKS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_SOURCES_FROM})
  set(sources)
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${dir_sources})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC tessaro_options ${ARG_LINKS})
  else()
    # A folder whose units are still headers only.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tessaro_options ${ARG_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSARO_LIBRARIES ${name})
endfunction()

if(TESSARO_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tessaro_split_debug_info(<target>)
# The file the target builds keeps no debug information: it moves to "<file>.debug" beside it,
# which gdb and the symbolizers find through the file's debug link. Outputs carry copies of the
# program and of its modules, so they stay the size of the code.
function(tessaro_split_debug_info target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to keep debug information beside ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
