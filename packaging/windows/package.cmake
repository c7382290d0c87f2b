# Makes the two downloads for Windows users from one arrays.exe:
#   OUTDIR/arrays-VERSION-setup.exe  the setup program: arrays.nsi, compiled by makensis
#   OUTDIR/arrays-VERSION-win32.zip  the portable form: arrays.exe and README.txt, nothing else
# The build runs it (packaging/windows/CMakeLists.txt); by hand:
#   cmake -DPROGRAM=arrays.exe -DICON=arrays.ico -DVERSION=1.0.0 "-DPUBLISHER=..." -DOUTDIR=dist \
#         -P packaging/windows/package.cmake
cmake_minimum_required(VERSION 3.20)

foreach(name PROGRAM ICON VERSION PUBLISHER OUTDIR)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "package.cmake: ${name} is not given (-D${name}=...)")
  endif()
endforeach()
foreach(input PROGRAM ICON)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "package.cmake: ${input} ${${input}} does not exist")
  endif()
endforeach()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "package.cmake: VERSION \"${VERSION}\" is not three numbers (1.0.0): Windows' version resources need them")
endif()

find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(FATAL_ERROR "package.cmake: makensis not found: it comes with Debian's nsis package, which scripts/setup.sh installs")
endif()

set(here ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY "${OUTDIR}")
get_filename_component(OUTDIR "${OUTDIR}" ABSOLUTE)
set(setup "${OUTDIR}/arrays-${VERSION}-setup.exe")
set(zip "${OUTDIR}/arrays-${VERSION}-win32.zip")

# -V2: warnings and errors only; a warning of makensis is an error here, as in the C++ build.
file(REMOVE "${setup}")
execute_process(
  COMMAND "${MAKENSIS}" -V2 -WX
    "-DVERSION=${VERSION}" "-DPUBLISHER=${PUBLISHER}" "-DPROGRAM=${PROGRAM}" "-DICON=${ICON}"
    "-DOUTFILE=${setup}" "${here}/arrays.nsi"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${setup}")
  message(FATAL_ERROR "package.cmake: makensis could not make ${setup} from ${here}/arrays.nsi:\n${output}")
endif()

# The zip holds its two files at the top: Windows' "Extract all" makes the folder itself.
set(stage "${OUTDIR}/arrays-${VERSION}-win32.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${PROGRAM}" "${stage}/arrays.exe")
# CR LF: every Windows editor, Notepad of Windows 7 too, shows the lines as lines.
configure_file("${here}/README.txt.in" "${stage}/README.txt" @ONLY NEWLINE_STYLE CRLF)
file(REMOVE "${zip}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- arrays.exe README.txt
  WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "package.cmake: could not make ${zip}:\n${output}")
endif()
