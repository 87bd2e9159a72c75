# olk_pc_escape(<out> <path>): path as OlkDefinition.pc names it in Cflags
# and Libs. pkg-config splits those at blanks, and reads # as the start of a
# comment: a backslash before a blank, a tab, #, a quote or a backslash
# keeps it in the path, and pkg-config prints it so escaped, for the shell
# to read back. It has no escape for $ (the start of a variable): such a
# path is written as it is, with a warning.
function(olk_pc_escape out path)
  if(path MATCHES "\\$")
    message(WARNING "OlkDefinition.pc cannot name ${path}: pkg-config has no escape for $")
  endif()
  string(REGEX REPLACE "([\\ \t#'\"])" "\\\\\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
