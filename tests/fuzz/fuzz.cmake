# The fuzz targets of tests/fuzz, included by the main build when VELMOR_FUZZ
# is on. They are built by clang with libFuzzer in a build of their own
# (<build>/fuzz), when clang and its fuzzer runtime are installed; the route
# table they match against is written by route_table_dump, built here from
# the host's own table. CTest replays each seed corpus, then fuzzes each
# target for VELMOR_FUZZ_SECONDS (scripts/fuzz.sh).
set(VELMOR_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the tests")
set(FUZZ_TARGETS json_document request_records order_lines route_path request_head backup_import)

find_program(CLANGXX NAMES clang++ clang++-14)
if(NOT CLANGXX)
  message(STATUS "clang++ not found: the fuzz targets are not built (scripts/install-deps.sh test installs it)")
  return()
endif()
set(probe_source ${CMAKE_BINARY_DIR}/fuzz-probe/probe.cpp)
file(WRITE ${probe_source}
     "#include <cstddef>\n#include <cstdint>\n"
     "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
execute_process(COMMAND ${CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_source}
                        -o ${CMAKE_BINARY_DIR}/fuzz-probe/probe
                RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_result EQUAL 0)
  message(STATUS "${CLANGXX} cannot link libFuzzer: the fuzz targets are not built "
                 "(scripts/install-deps.sh test installs libclang-rt-14-dev)")
  return()
endif()

add_executable(route_table_dump ${CMAKE_SOURCE_DIR}/tests/fuzz/route_table_dump.cpp)
target_link_libraries(route_table_dump PRIVATE brasvel_app)
set(FUZZ_GENERATED ${CMAKE_BINARY_DIR}/fuzz-generated)
add_custom_command(
  OUTPUT ${FUZZ_GENERATED}/route_table.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FUZZ_GENERATED}
  COMMAND route_table_dump ${FUZZ_GENERATED}/route_table.inc
  DEPENDS route_table_dump
  COMMENT "Writing the route table for the fuzz targets"
  VERBATIM)
add_custom_target(fuzz_route_table DEPENDS ${FUZZ_GENERATED}/route_table.inc)

include(ExternalProject)
ExternalProject_Add(fuzz_targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CLANGXX}
             -DBRASVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
             -DBRASVEL_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
             -DFUZZ_GENERATED_DIR=${FUZZ_GENERATED}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS fuzz_route_table)

foreach(name ${FUZZ_TARGETS})
  add_test(NAME fuzz_${name}_corpus
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh replay ${CMAKE_BINARY_DIR}/fuzz ${name})
  add_test(NAME fuzz_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh run ${CMAKE_BINARY_DIR}/fuzz ${name} ${VELMOR_FUZZ_SECONDS})
  set_tests_properties(fuzz_${name} PROPERTIES DEPENDS fuzz_${name}_corpus TIMEOUT 300)
endforeach()
