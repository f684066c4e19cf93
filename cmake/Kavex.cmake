# Build helpers shared by every directory.

# kavex_glob(VAR dir...): the C++ sources of the given directories. Sources are
# picked up by pattern so that new files need no edit of a shared list.
function(kavex_glob var)
  set(out)
  foreach(d IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${d}/*.cpp")
    list(APPEND out ${found})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# kavex_test(NAME dir LIBS ...): one test program built from every source of a
# test directory. Discovery runs at test time, since GUI tests need a display.
# PROPERTIES adds test properties to every test of the program.
# Every test requires the fixture test_display (tests/CMakeLists.txt), whose
# client holds the display for the whole run; a fixture named in PROPERTIES is
# required besides it.
function(kavex_test name dir)
  cmake_parse_arguments(T "" "" "LIBS;PROPERTIES" ${ARGN})
  kavex_glob(srcs "${dir}")
  if(NOT srcs)
    return()
  endif()
  # ctest gets only the first variable of a multi-variable ENVIRONMENT given
  # through gtest_discover_tests, so the sanitizer options (no leak report:
  # GTK keeps memory on purpose) are compiled into the test programs.
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_BINARY_DIR}/tests)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_options(${name} PRIVATE ${KAVEX_TEST_CODE_OPTIONS})
  if(TARGET stage)
    add_dependencies(${name} stage)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "G_DEBUG=fatal-warnings" FIXTURES_REQUIRED test_display ${T_PROPERTIES})
endfunction()

# Staging: with a staging root set, the packaged data and the stand-ins of the
# suite's own programs are copied under it, where the program looks for them.
# kavex_stage_files(NAME name DEST /opt/kavex/doc/kavex-pel FILES a b ...)
function(kavex_stage_files)
  cmake_parse_arguments(S "" "NAME;DEST" "FILES" ${ARGN})
  if(NOT KAVEX_STAGING_ROOT)
    return()
  endif()
  set(outs)
  foreach(f IN LISTS S_FILES)
    get_filename_component(abs "${f}" ABSOLUTE)
    get_filename_component(base "${f}" NAME)
    set(out "${KAVEX_STAGING_ROOT}${S_DEST}/${base}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${KAVEX_STAGING_ROOT}${S_DEST}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${abs}" "${out}"
      DEPENDS "${abs}" VERBATIM)
    list(APPEND outs "${out}")
  endforeach()
  add_custom_target(stage_${S_NAME} ALL DEPENDS ${outs})
  add_dependencies(stage stage_${S_NAME})
endfunction()

# kavex_stage_program(target /opt/kavex/kavexd): a built program copied to its
# place in the staging root.
function(kavex_stage_program target dest)
  if(NOT KAVEX_STAGING_ROOT)
    return()
  endif()
  set(out "${KAVEX_STAGING_ROOT}${dest}")
  get_filename_component(dir "${out}" DIRECTORY)
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${out}"
    DEPENDS ${target} VERBATIM)
  add_custom_target(stage_${target} ALL DEPENDS "${out}")
  add_dependencies(stage stage_${target})
endfunction()
