# olk_harden(<target>): the hardening distributions ask of a shared library,
# for g++ and clang++ on ELF systems: full RELRO with immediate binding, a
# stack protector for functions with arrays or addresses taken, fortified
# calls of the C library where the build optimises (it needs that), and
# control-flow protection on x86-64. Left out of sanitizer builds, whose own
# checks cover the same ground, and where the flags already set
# _FORTIFY_SOURCE (a distribution's own build flags). The flags are recorded
# in the module (.GCC.command.line), where a test reads them back: fortified
# calls show in the binary only where the compiler knows a destination's
# size, which the module's copies into heap buffers never tell it.
option(OLK_DEFINITION_HARDEN "Build the module with the hardening flags" ON)

function(olk_harden target)
  if(NOT OLK_DEFINITION_HARDEN OR WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
     OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_compile_options(${target} PRIVATE -fcf-protection)
  endif()
  target_link_options(${target} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -frecord-gcc-switches)
  else()
    target_compile_options(${target} PRIVATE -frecord-command-line)
  endif()
endfunction()
