# FLTK as the imported target Fltk::Fltk. Debian's FLTK 1.3 ships a CMake package
# (/usr/lib/fltk/FLTKConfig.cmake) that does not configure: its targets name the fluid program,
# which the -dev package does not install.
# fltk-config, which the package does ship, gives the flags instead.
find_program(FLTK_CONFIG fltk-config REQUIRED)
execute_process(COMMAND ${FLTK_CONFIG} --ldflags OUTPUT_VARIABLE _fltk_ldflags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${FLTK_CONFIG} --includedir OUTPUT_VARIABLE _fltk_includedir OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_fltk_ldflags)
add_library(Fltk::Fltk INTERFACE IMPORTED GLOBAL)
target_link_libraries(Fltk::Fltk INTERFACE ${_fltk_ldflags})
target_include_directories(Fltk::Fltk SYSTEM INTERFACE ${_fltk_includedir})
