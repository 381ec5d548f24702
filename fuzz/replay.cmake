# The replay of the fuzz targets in the tests: every target's entry functions
# (fuzz/fuzz_<name>.cpp, renamed after the target) built with the program's
# compiler and sanitizers into one driver without libFuzzer, qor_fuzz_replay,
# and a test per target, FuzzReplay.fuzz_<name>, that gives it every input of
# the target's corpus (fuzz/corpus/fuzz_<name>/: its seeds and the findings so
# far). Included by the top-level CMakeLists.txt with the tests.
set(QOR_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
file(GLOB QOR_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${QOR_FUZZ_DIR}/fuzz_*.cpp)
set(QOR_FUZZ_REGISTRY "")
foreach(source ${QOR_FUZZ_TARGET_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" name ${target})
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerInitialize=qor_fuzz_${name}_Initialize;LLVMFuzzerTestOneInput=qor_fuzz_${name}_TestOneInput")
  string(APPEND QOR_FUZZ_REGISTRY "QOR_FUZZ_TARGET(${name})\n")
  set(corpora ${QOR_FUZZ_DIR}/corpus/${target})
  # fuzz_same_job starts from the whole-job seeds as well.
  if(target STREQUAL "fuzz_same_job")
    list(APPEND corpora ${QOR_FUZZ_DIR}/corpus/fuzz_conversion)
  endif()
  add_test(NAME FuzzReplay.${target} COMMAND qor_fuzz_replay ${target} ${corpora})
  set_tests_properties(FuzzReplay.${target} PROPERTIES TIMEOUT 600)
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_replay/qor_fuzz_targets.inc CONTENT "${QOR_FUZZ_REGISTRY}")

add_executable(qor_fuzz_replay ${QOR_FUZZ_DIR}/replay_main.cpp ${QOR_FUZZ_DIR}/support.cpp ${QOR_FUZZ_TARGET_SOURCES})
target_include_directories(qor_fuzz_replay PRIVATE ${CMAKE_BINARY_DIR}/fuzz_replay ${QOR_FUZZ_DIR})
target_compile_definitions(qor_fuzz_replay PRIVATE QOR_FUZZ_DIR="${QOR_FUZZ_DIR}")
target_link_libraries(qor_fuzz_replay PRIVATE qor_lib)
