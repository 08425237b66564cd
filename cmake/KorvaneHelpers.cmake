# SPDX-License-Identifier: GPL-3.0-or-later
# add_unit_test(NAME test_xxx SOURCES XxxTest.cpp ... LIBS ...)
# One QtTest program per call, registered with CTest. A test program's file is XxxTest.cpp and
# its name test_xxx (lower case), so a name always leads to its file. The shared test helpers in
# tests/common are on every test's include path. Tests never need a display.
function(add_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  list(GET T_SOURCES 0 main_source)
  get_filename_component(stem ${main_source} NAME_WE)
  string(REGEX REPLACE "Test$" "" stem ${stem})
  string(TOLOWER "test_${stem}" expected_name)
  if(NOT T_NAME STREQUAL expected_name)
    message(FATAL_ERROR "the test program of ${main_source} is named ${expected_name}, not ${T_NAME}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# embed_binary(TARGET target FILE path SYMBOL name)
# Compiles a data file into target as `extern const unsigned char name[]` and `name_size`,
# so plain C++ code can use it without a resource system.
function(embed_binary)
  cmake_parse_arguments(E "" "TARGET;FILE;SYMBOL" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${E_FILE} -DOUT=${out} -DSYMBOL=${E_SYMBOL}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake
    DEPENDS ${E_FILE} ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
