# What the module calls outside itself: the C++ runtime (the standard
# library's strings, maps and exceptions, operator new and delete, the
# unwinder) and the C library's byte comparisons and copies, nothing else:
# no file, no thread, no lock, no clock and no environment, so that it
# reads and writes no files and starts no threads, as the README says. With
# libstdc++'s debug containers, whose iterators register with their
# container under the debug runtime's own mutexes, those are the standard
# library's too. Run as
#   cmake -DNM=<nm> -DFILT=<c++filt> -DMODULE=<module> [-DDEBUG_CONTAINERS=ON] -P imports.cmake
execute_process(COMMAND "${NM}" -D --undefined-only "${MODULE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${out}")
list(TRANSFORM names STRIP)
list(TRANSFORM names REPLACE "@.*$" "")
# The C library's and the toolchain's own: byte routines, the stack
# protector (its function, and its canary where that is a variable), the
# flag libstdc++'s reference counts read to skip atomic operations in a
# process of one thread (copy-on-write strings), and what the start-up code
# of every shared library refers to.
set(c_allowed "^(memcmp|bcmp|memcpy|memmove|memset|memchr|strlen|__memcpy_chk|__memmove_chk|__memset_chk|__stack_chk_fail|__stack_chk_guard|__libc_single_threaded|__cxa_finalize|__gmon_start__|_ITM_registerTMCloneTable|_ITM_deregisterTMCloneTable)$")
if(DEBUG_CONTAINERS)
  string(REPLACE ")$" "|pthread_mutex_lock|pthread_mutex_unlock)$" c_allowed "${c_allowed}")
endif()
# The C++ runtime's, as a name no file, thread or lock of it has.
set(cxx_runtime "^(_Z|__cxa_|__gxx_personality_|_Unwind_)")
set(cxx_refused "thread|mutex|condition_variable|fstream|filebuf|ios_base|ostream|istream|locale|chrono|random_device|getenv|system_error")
set(refused)
foreach(name IN LISTS names)
  if(name MATCHES "${c_allowed}")
    continue()
  endif()
  if(name MATCHES "${cxx_runtime}")
    set(readable "${name}")
    if(FILT AND name MATCHES "^_Z")
      execute_process(COMMAND "${FILT}" "${name}" OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT readable MATCHES "${cxx_refused}" OR (DEBUG_CONTAINERS AND readable MATCHES "^__gnu_debug::"))
      continue()
    endif()
    set(name "${readable}")
  endif()
  list(APPEND refused "${name}")
endforeach()
if(refused)
  string(REPLACE ";" "\n  " refused "${refused}")
  message(FATAL_ERROR "${MODULE} calls outside the C++ runtime and the C library's byte routines:\n  ${refused}")
endif()
list(LENGTH names count)
message(STATUS "${count} imports, all of the C++ runtime or the C library's byte routines")
