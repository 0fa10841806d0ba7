# Run by CPack on the staged files before it makes the package: removes the
# compilers' .comment section and the .note section from the programs, as
# Debian's dh_strip does. The build id (.note.gnu.build-id), which ties a
# program to its debug symbols, stays.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK "${program}")
    execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
