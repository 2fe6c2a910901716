# Run by CTest before the tests (a test include file): lists the test
# program's suites and adds one test for each, which runs the suite's tests
# in one process of the program ("<program>.<suite>"), or for each part of a
# long suite. The list is made again when the program is newer than it.
#
# Set by the includer: TY_SUITES_EXE (the program), TY_SUITES_PROGRAM (its
# name), TY_SUITES_LIST (the file of tests to write), TY_SUITES_PROPERTIES
# (the tests' properties, a list of name-value pairs), TY_SUITES_PARTS (the
# long suites, "<suite>=<parts>[=<cost>]": each runs as that many tests,
# "<program>.<suite>.part<n>", GoogleTest's shards of the suite, which CTest
# starts before the others on its first run, when it has no times of its
# own, with the cost given or 20).
if(NOT EXISTS "${TY_SUITES_EXE}")
  return()
endif()
# The list's first line names the parts it was made with: other parts make it
# again too.
string(REPLACE ";" " " key "# parts: ${TY_SUITES_PARTS}")
set(made_with "")
if(EXISTS "${TY_SUITES_LIST}")
  file(STRINGS "${TY_SUITES_LIST}" made_with LIMIT_COUNT 1)
endif()
if(NOT EXISTS "${TY_SUITES_LIST}" OR NOT "${TY_SUITES_LIST}" IS_NEWER_THAN "${TY_SUITES_EXE}"
   OR NOT made_with STREQUAL key)
  execute_process(COMMAND "${TY_SUITES_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
  set(out "${key}\n")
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
        set(parts 1)
        set(cost "")
        foreach(entry IN LISTS TY_SUITES_PARTS)
          if(entry MATCHES "^([^=]+)=([0-9]+)(=([0-9.]+))?$" AND CMAKE_MATCH_1 STREQUAL suite)
            set(parts ${CMAKE_MATCH_2})
            set(cost 20)
            if(CMAKE_MATCH_4)
              set(cost ${CMAKE_MATCH_4})
            endif()
          endif()
        endforeach()
        foreach(part RANGE 1 ${parts})
          set(name "${TY_SUITES_PROGRAM}.${suite}")
          set(command "")
          if(parts GREATER 1)
            string(APPEND name ".part${part}")
            math(EXPR index "${part} - 1")
            set(command "env [==[GTEST_TOTAL_SHARDS=${parts}]==] [==[GTEST_SHARD_INDEX=${index}]==] ")
          endif()
          string(APPEND out "add_test([==[${name}]==] ${command}[==[${TY_SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
          string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES")
          foreach(p IN LISTS TY_SUITES_PROPERTIES)
            string(APPEND out " [==[${p}]==]")
          endforeach()
          if(cost)
            string(APPEND out " COST ${cost}")
          endif()
          string(APPEND out ")\n")
        endforeach()
      endif()
    endforeach()
  endif()
  file(WRITE "${TY_SUITES_LIST}" "${out}")
endif()
include("${TY_SUITES_LIST}")
