# olk_warnings(<target>): the warning set every target of the project builds
# cleanly under; errors too when OLK_DEFINITION_WERROR is on.
function(olk_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${OLK_DEFINITION_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      $<$<BOOL:${OLK_DEFINITION_WERROR}>:-Werror>)
  endif()
endfunction()
