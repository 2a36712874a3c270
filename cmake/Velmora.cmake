# velmora_library(NAME <name> SOURCES ... DEPS ...): a static library of one subsystem.
function(velmora_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
endfunction()

# velmora_test(NAME <name> SOURCES ... DEPS ... [GUI] [LABELS ...] [FIXTURES ...]):
# one GoogleTest program registered with CTest. GUI tests get a QApplication on the
# offscreen platform; others a QCoreApplication.
function(velmora_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;DEPS;LABELS;FIXTURES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE velmora_test_main_gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE velmora_test_main_core)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# velmora_bench(NAME <name> SOURCES ... DEPS ...): a Google Benchmark program (not a test).
function(velmora_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()
