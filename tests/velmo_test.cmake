# The one way to add a test: each is given its label and its time limit
# where it is added, and add_test and gtest_discover_tests themselves refuse,
# so no test is without either. The label is the group that ctest -L picks:
# unit (no display), gui (under the X server in $DISPLAY), drivers (the
# QEMU guest), wine (the Windows build under Wine). The time limit, in
# seconds, makes a hung test fail instead of holding the run (the sanitizer
# build runs the same tests a few times slower).
#
#   velmo_test(NAME name LABEL label TIMEOUT seconds COMMAND command [arg...]
#              [ENVIRONMENT var=value...] [FIXTURES_SETUP fixture...]
#              [FIXTURES_REQUIRED fixture...])
#
# adds one test; ENVIRONMENT and the fixtures take one item per argument.
#
#   velmo_gtests(program LABEL label TIMEOUT seconds)
#
# makes each test of a GoogleTest program a test of its own, named
# program.Suite.Test, all with that label and time limit.
#
# In the sanitizer build (VELMO_SANITIZE) every test has the sanitizers'
# options in its environment too.

include_guard(GLOBAL)
include(GoogleTest)

function(add_test)
  list(JOIN ARGV " " call)
  message(FATAL_ERROR "add_test(${call}): add tests with velmo_test (tests/velmo_test.cmake), "
                      "which gives each its LABEL and TIMEOUT")
endfunction()
function(gtest_discover_tests)
  list(JOIN ARGV " " call)
  message(FATAL_ERROR "gtest_discover_tests(${call}): add tests with velmo_gtests "
                      "(tests/velmo_test.cmake), which gives each its LABEL and TIMEOUT")
endfunction()

# Fails the configuration unless the test `name` has a label of the four and
# a whole number of seconds.
function(velmo_test_require name label seconds)
  if(NOT label MATCHES "^(unit|gui|drivers|wine)$")
    message(FATAL_ERROR "test ${name}: LABEL unit, gui, drivers or wine is required (got \"${label}\")")
  endif()
  if(NOT seconds MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "test ${name}: TIMEOUT in whole seconds is required (got \"${seconds}\")")
  endif()
endfunction()

# The sanitizers' options, into the variable `out`.
function(velmo_sanitizer_environment out)
  set(${out} "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
             "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lsan.supp:print_suppressions=0"
             "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      PARENT_SCOPE)
endfunction()

function(velmo_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;LABEL;TIMEOUT"
                        "COMMAND;ENVIRONMENT;FIXTURES_SETUP;FIXTURES_REQUIRED")
  if(NOT arg_NAME OR NOT arg_COMMAND OR arg_UNPARSED_ARGUMENTS)
    list(JOIN ARGV " " call)
    message(FATAL_ERROR "velmo_test(${call}): NAME and COMMAND are required, and nothing else "
                        "but LABEL, TIMEOUT, ENVIRONMENT, FIXTURES_SETUP, FIXTURES_REQUIRED")
  endif()
  velmo_test_require("${arg_NAME}" "${arg_LABEL}" "${arg_TIMEOUT}")
  _add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT})
  set(environment ${arg_ENVIRONMENT})
  if(VELMO_SANITIZE)
    velmo_sanitizer_environment(sanitizers)
    list(APPEND environment ${sanitizers})
  endif()
  if(environment)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  foreach(property FIXTURES_SETUP FIXTURES_REQUIRED)
    if(arg_${property})
      set_tests_properties(${arg_NAME} PROPERTIES ${property} "${arg_${property}}")
    endif()
  endforeach()
endfunction()

function(velmo_gtests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "")
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN ARGV " " call)
    message(FATAL_ERROR "velmo_gtests(${call}): only LABEL and TIMEOUT after the program")
  endif()
  velmo_test_require("${program}.*" "${arg_LABEL}" "${arg_TIMEOUT}")
  _gtest_discover_tests(${program} TEST_PREFIX ${program}. DISCOVERY_TIMEOUT 60
                        PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT})
  if(VELMO_SANITIZE)
    # The discovery cannot carry a list-valued property: the program's tests
    # get it once ctest has read them (after the discovery's own file).
    velmo_sanitizer_environment(sanitizers)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_sanitizer_environment.cmake)
    file(WRITE ${file} "set_tests_properties(\${${program}_TESTS} PROPERTIES ENVIRONMENT [==[${sanitizers}]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()
