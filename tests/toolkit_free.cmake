# The targets that must build without the toolkit are compiled without it:
# no compile command of theirs in BUILD/compile_commands.json names one of
# the toolkit's include paths or one of its definitions, and each of them
# has compile commands at all (a target missing from the file is a fault too,
# so that the check cannot pass on a list that names nothing).
#
#   cmake -DBUILD=DIR -DTARGETS="a;b" -DTOOLKIT_INCLUDES="dirs" -DTOOLKIT_DEFINITIONS="defs"
#         -P toolkit_free.cmake

cmake_minimum_required(VERSION 3.19)

set(database ${BUILD}/compile_commands.json)
if(NOT EXISTS ${database})
  message(FATAL_ERROR "${database} is missing (CMAKE_EXPORT_COMPILE_COMMANDS, and a generator that writes it)")
endif()
if(NOT TARGETS OR NOT TOOLKIT_INCLUDES)
  message(FATAL_ERROR "no targets or no toolkit include paths to check")
endif()
file(READ ${database} json)

# What marks the toolkit in a command: its include paths, and its own
# definitions (__WXGTK__, WXUSINGDLL, wxDEBUG_LEVEL, ...; not a general one
# such as _FILE_OFFSET_BITS, which a library may well ask for itself).
set(marks ${TOOLKIT_INCLUDES})
foreach(definition IN LISTS TOOLKIT_DEFINITIONS)
  if(definition MATCHES "[wW][xX]")
    string(REGEX REPLACE "=.*" "" name "${definition}")
    list(APPEND marks "-D${name}")
  endif()
endforeach()

string(JSON count LENGTH "${json}")
set(faults)
foreach(target IN LISTS TARGETS)
  string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "CMakeFiles/${target}.dir/")
  set(commands 0)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON command GET "${json}" ${i} command)
      if(NOT command MATCHES " -o [^ ]*${pattern}")
        continue()
      endif()
      math(EXPR commands "${commands} + 1")
      string(JSON file GET "${json}" ${i} file)
      # The include paths of a cross build may stand in a response file.
      string(JSON directory GET "${json}" ${i} directory)
      string(REGEX MATCHALL "@[^ ]+" responses "${command}")
      foreach(response IN LISTS responses)
        string(SUBSTRING "${response}" 1 -1 response)
        if(NOT IS_ABSOLUTE "${response}")
          set(response ${directory}/${response})
        endif()
        if(NOT EXISTS "${response}")
          list(APPEND faults "${target}: ${file}: the response file ${response} is missing")
          continue()
        endif()
        file(READ "${response}" text)
        string(APPEND command " ${text}")
      endforeach()
      foreach(mark IN LISTS marks)
        string(FIND "${command}" "${mark}" at)
        if(at GREATER_EQUAL 0)
          list(APPEND faults "${target}: ${file} is compiled with the toolkit's ${mark}")
        endif()
      endforeach()
    endforeach()
  endif()
  if(commands EQUAL 0)
    list(APPEND faults "${target} has no compile command in ${database}")
  else()
    message(STATUS "${target}: ${commands} compile commands checked")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "built with the toolkit:\n  ${text}")
endif()
