# The end-to-end tests of a Linux cross build, under the target's emulator (qemu-user, see
# cmake/DebianCross.cmake). The Python harness starts the programs it tests by their file names:
# here each such program of the target gets a launcher of the same name in emulated/bin/ that runs
# it under the emulator, with a link to the build's backends where the harness looks for them,
# beside bin/. The harness, tmux, Xvfb and x_close are the build machine's own.
#
# Of those tests, the program's window on Xvfb (tests/x11/test_window.py) and the program in tmux
# (tests/terminal/test_terminal.py) run here, labelled "emulated"; the rest stay a native build's,
# not run in a cross build. A case that only emulation breaks is left out by the test itself, with
# the reason, when ARRAYS_EMULATOR names the emulator.
set(emulated ${CMAKE_BINARY_DIR}/emulated)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator_words)
foreach(program arrays fault_app alloc_probe form_layout)
  file(GENERATE OUTPUT ${emulated}/bin/${program}
    CONTENT "#!/bin/sh\nexec '${emulator_words}' '$<TARGET_FILE:${program}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
get_filename_component(backend_parent ${emulated}/${ARRAYS_BACKEND_INSTALL_DIR} DIRECTORY)
file(MAKE_DIRECTORY ${backend_parent})
file(CREATE_LINK ${CMAKE_BINARY_DIR}/${ARRAYS_BACKEND_INSTALL_DIR} ${emulated}/${ARRAYS_BACKEND_INSTALL_DIR} SYMBOLIC)

get_property(native_tests DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS native_tests)
  get_test_property(${test} LABELS labels)
  if(NOT "unit" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES DISABLED TRUE)
  endif()
endforeach()

list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator_program)
get_filename_component(emulator_name ${emulator_program} NAME)
set(emulated_environment FORM_LAYOUT=${emulated}/bin/form_layout ARRAYS_BIN=${emulated}/bin/arrays
  FAULT_APP=${emulated}/bin/fault_app ALLOC_PROBE=${emulated}/bin/alloc_probe X_CLOSE=$<TARGET_FILE:x_close>
  ARRAYS_EMULATOR=${emulator_name})
arrays_python_test(emulated_x11 FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/x11 CASES test_window
  TIMEOUT 900 LABEL emulated ENVIRONMENT ${emulated_environment} ASAN_OPTIONS=detect_leaks=0)
arrays_python_test(emulated_terminal FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/terminal CASES test_terminal
  TIMEOUT 900 LABEL emulated ENVIRONMENT ${emulated_environment})

# The architecture's Debian package (scripts/build-deb.sh ... ARCH), installed by dpkg against the
# sysroot's packages, the program it holds started under the emulator in tmux.
arrays_python_test(emulated_package FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/cross CASES test_package
  TIMEOUT 1200 LABEL emulated
  ENVIRONMENT ARRAYS_DEB_ARCH=${DEBIAN_ARCH} ARRAYS_EMULATOR_PROGRAM=${emulator_program}
    ARRAYS_SYSROOT=${DEBIAN_SYSROOT} DEB_BUILD_OPTIONS=parallel=2)
