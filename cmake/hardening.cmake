# Release builds, and so the Debian package, are compiled with the flags that
# Debian builds its own packages with: fortified libc calls, the stack
# protector, format checks, full RELRO and immediate binding. dpkg-buildflags
# says what they are on this system; hardening=+all adds immediate binding.
option(LQ_HARDENING "Use dpkg-buildflags' hardening flags in Release builds" ON)
if(LQ_HARDENING AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT LQ_SANITIZE AND NOT LQ_FUZZ)
  find_program(LQ_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT LQ_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) is needed for a hardened Release "
                        "build; -DLQ_HARDENING=OFF builds without it")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source tree, so that -ffile-prefix-map makes its paths relative.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${LQ_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses the optimisation; -g stays, for the debug symbols package.
    list(FILTER flags EXCLUDE REGEX "^-O")
    set(LQ_HARDENING_${kind} ${flags})
  endforeach()
  set(LQ_HARDENING_COMPILE ${LQ_HARDENING_CPPFLAGS} ${LQ_HARDENING_CXXFLAGS})
  add_compile_options(${LQ_HARDENING_COMPILE})
  add_link_options(${LQ_HARDENING_LDFLAGS})
  message(STATUS "Hardening: ${LQ_HARDENING_CPPFLAGS} ${LQ_HARDENING_CXXFLAGS} ${LQ_HARDENING_LDFLAGS}")
endif()

# Tests and benchmarks are not shipped: their own sources build with the plain
# Release flags (they still link the hardened libraries they test). Called in
# their folders.
function(lq_without_hardening)
  if(NOT LQ_HARDENING_COMPILE)
    return()
  endif()
  get_directory_property(opts COMPILE_OPTIONS)
  list(REMOVE_ITEM opts ${LQ_HARDENING_COMPILE})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${opts}")
  get_directory_property(opts LINK_OPTIONS)
  list(REMOVE_ITEM opts ${LQ_HARDENING_LDFLAGS})
  set_directory_properties(PROPERTIES LINK_OPTIONS "${opts}")
endfunction()
