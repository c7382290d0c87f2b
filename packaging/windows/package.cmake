# Makes the two downloads for Windows users from one arrays.exe:
#   OUTDIR/arrays-VERSION-setup.exe  the setup program: arrays.nsi, compiled by makensis, with the
#                                    uninstaller (uninstall.nsi) inside
#   OUTDIR/arrays-VERSION-win32.zip  the portable form: arrays.exe, LICENSE.txt and README.txt,
#                                    nothing else
# LICENSE.txt is the source tree's LICENSE with CR LF line ends; setup installs it beside
# arrays.exe, and shows the same text on its licence page, each paragraph there one line that the
# page wraps at its own width.
# Where ARRAYS_SIGNING_CERTIFICATE names a PKCS#12 file (scripts/sign-windows.sh), arrays.exe, the
# uninstaller and the setup program are signed with it; otherwise they stay unsigned, and one line
# says so. The build runs it (packaging/windows/CMakeLists.txt); by hand:
#   cmake -DPROGRAM=arrays.exe -DICON=arrays.ico -DVERSION=1.0.0 "-DPUBLISHER=..." \
#         "-DCOPYRIGHT=2026-2027 ..." -DEPOCH=1798985126 -DOUTDIR=dist -P packaging/windows/package.cmake
# EPOCH is the time the zip gives its files (SOURCE_DATE_EPOCH), so that two builds of one commit
# make the same zip.
cmake_minimum_required(VERSION 3.20)

foreach(name PROGRAM ICON VERSION PUBLISHER COPYRIGHT EPOCH OUTDIR)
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
if(NOT EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "package.cmake: EPOCH \"${EPOCH}\" is not a number of seconds since 1970")
endif()

find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(FATAL_ERROR "package.cmake: makensis not found: it comes with Debian's nsis package, which scripts/setup.sh installs")
endif()

set(here ${CMAKE_CURRENT_LIST_DIR})
set(sign "${here}/../../scripts/sign-windows.sh")
set(licence "${here}/../../LICENSE")
if(NOT EXISTS "${licence}")
  message(FATAL_ERROR "package.cmake: the licence ${licence} does not exist")
endif()
file(MAKE_DIRECTORY "${OUTDIR}")
get_filename_component(OUTDIR "${OUTDIR}" ABSOLUTE)
set(setup "${OUTDIR}/arrays-${VERSION}-setup.exe")
set(zip "${OUTDIR}/arrays-${VERSION}-win32.zip")
set(stage "${OUTDIR}/arrays-${VERSION}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/zip")

set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")  # the signatures' time (scripts/sign-windows.sh)
set(signing "$ENV{ARRAYS_SIGNING_CERTIFICATE}")
if(signing STREQUAL "")
  message(STATUS "package.cmake: ARRAYS_SIGNING_CERTIFICATE is not set: arrays.exe, its uninstaller and setup stay unsigned")
endif()
function(sign_file file)
  if(NOT signing STREQUAL "")
    execute_process(COMMAND "${sign}" "${file}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "package.cmake: cannot sign ${file}:\n${output}")
    endif()
  endif()
endfunction()

# The file both downloads hold.
file(COPY_FILE "${PROGRAM}" "${stage}/zip/arrays.exe")
sign_file("${stage}/zip/arrays.exe")

# The two texts, both with CR LF line ends: every Windows editor, Notepad of Windows 7 too, shows
# the lines as lines. LICENSE.txt is LICENSE, whatever line ends the checkout gave it.
configure_file("${here}/README.txt.in" "${stage}/zip/README.txt" @ONLY NEWLINE_STYLE CRLF)
file(READ "${licence}" licence_text)
string(REPLACE "\r\n" "\n" licence_text "${licence_text}")
string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
file(WRITE "${stage}/zip/LICENSE.txt" "${licence_text}")
# The licence page is narrower than LICENSE's lines: lines broken for an 80-column terminal would
# break again there, every other one after a word or two.
string(REPLACE "\r\n\r\n" "@PARAGRAPH@" page_text "${licence_text}")
string(REPLACE "\r\n" " " page_text "${page_text}")
string(REPLACE "@PARAGRAPH@" "\r\n\r\n" page_text "${page_text}")
file(WRITE "${stage}/licence-page.txt" "${page_text}")

# -V2: warnings and errors only; a warning of makensis is an error here, as in the C++ build.
function(make_nsis script output)
  file(REMOVE "${output}")
  execute_process(
    COMMAND "${MAKENSIS}" -V2 -WX
      "-DVERSION=${VERSION}" "-DPUBLISHER=${PUBLISHER}" "-DCOPYRIGHT=${COPYRIGHT}" "-DICON=${ICON}"
      "-DOUTFILE=${output}" ${ARGN} "${here}/${script}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output_text ERROR_VARIABLE output_text)
  if(NOT status EQUAL 0 OR NOT EXISTS "${output}")
    message(FATAL_ERROR "package.cmake: makensis could not make ${output} from ${here}/${script}:\n${output_text}")
  endif()
  sign_file("${output}")
endfunction()
make_nsis(uninstall.nsi "${stage}/uninstall.exe")
make_nsis(arrays.nsi "${setup}" "-DPROGRAM=${stage}/zip/arrays.exe" "-DUNINSTALLER=${stage}/uninstall.exe"
  "-DLICENSE=${stage}/zip/LICENSE.txt" "-DLICENSE_PAGE=${stage}/licence-page.txt")

# The zip holds its three files at the top: Windows' "Extract all" makes the folder itself. Their
# time is EPOCH, their permissions fixed, as the zip records both.
set(zip_files arrays.exe LICENSE.txt README.txt)
foreach(file ${zip_files})
  file(CHMOD "${stage}/zip/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d "@${EPOCH}" "${stage}/zip/${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "package.cmake: cannot set the time of ${stage}/zip/${file}")
  endif()
endforeach()
file(REMOVE "${zip}")
set(ENV{TZ} UTC)  # the zip's times are local times: the same in every builder's zone
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- ${zip_files}
  WORKING_DIRECTORY "${stage}/zip"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "package.cmake: could not make ${zip}:\n${output}")
endif()
