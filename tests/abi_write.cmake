# Writes the module's ABI with abidw into OUT, as the ABI baseline is
# written; with BASELINE, fails when OUT is not that committed baseline, so
# that a change which moves what abidw records (an inlined member, a new
# type) is caught by the test command rather than by the reproducibility
# check much later.
#   cmake -DABIDW=... -DHEADERS=... -DMODULE=... -DOUT=... [-DBASELINE=...] -P abi_write.cmake
execute_process(
  COMMAND "${ABIDW}" --headers-dir "${HEADERS}" --no-corpus-path --no-comp-dir-path --no-show-locs
          --out-file "${OUT}" "${MODULE}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "abidw failed (${rc}) on ${MODULE}")
endif()
if(NOT BASELINE)
  return()
endif()
file(SHA256 "${OUT}" written)
file(SHA256 "${BASELINE}" committed)
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "the ABI written from ${MODULE} is not the committed baseline ${BASELINE}; "
    "if the abi test passes the ABI is the same and only what abidw records moved: "
    "refresh it with cmake --build --preset gcc --target abi_baseline and commit it")
endif()
