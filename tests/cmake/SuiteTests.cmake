# Run by CTest before the tests (a test include file): lists the test
# program's suites and adds one test for each, which runs the suite's tests
# in one process of the program ("<program>.<suite>"). The list is made again
# when the program is newer than it.
#
# Set by the includer: TY_SUITES_EXE (the program), TY_SUITES_PROGRAM (its
# name), TY_SUITES_LIST (the file of tests to write), TY_SUITES_PROPERTIES
# (the tests' properties, a list of name-value pairs).
if(NOT EXISTS "${TY_SUITES_EXE}")
  return()
endif()
if(NOT EXISTS "${TY_SUITES_LIST}" OR NOT "${TY_SUITES_LIST}" IS_NEWER_THAN "${TY_SUITES_EXE}")
  execute_process(COMMAND "${TY_SUITES_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
  set(out "")
  if(NOT status EQUAL 0)
    # A program that cannot list its tests is a failing test, not a silence.
    string(APPEND out "add_test([==[${TY_SUITES_PROGRAM}.listing]==] [==[${TY_SUITES_EXE}]==] --gtest_list_tests)\n")
  else()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # Suites start at the line's start and end in a dot; a comment may
      # follow (the type of a typed suite).
      if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${TY_SUITES_PROGRAM}.${suite}")
        string(APPEND out "add_test([==[${name}]==] [==[${TY_SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
        string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES")
        foreach(p IN LISTS TY_SUITES_PROPERTIES)
          string(APPEND out " [==[${p}]==]")
        endforeach()
        string(APPEND out ")\n")
      endif()
    endforeach()
  endif()
  file(WRITE "${TY_SUITES_LIST}" "${out}")
endif()
include("${TY_SUITES_LIST}")
