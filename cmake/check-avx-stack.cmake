# Fails if the DLL moves 32-byte vectors to or from the stack with an aligned move.
# 64-bit Windows keeps the stack 16-byte aligned and mingw-w64's GCC does not realign
# it for such spills (GCC bug 54412), so one of them would crash at random.
# Usage: cmake -DOBJDUMP=... -DDLL=... -P check-avx-stack.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${DLL} failed")
endif()
string(REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64)[ \t]+[^\n]*%ymm[^\n]*\\(%r[sb]p\\)[^\n]*" spills "${code}")
string(REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64)[ \t]+[^\n]*\\(%r[sb]p\\)[^\n]*%ymm[^\n]*" fills "${code}")
list(APPEND spills ${fills})
if(spills)
  string(REPLACE ";" "\n" spills "${spills}")
  message(FATAL_ERROR "aligned 32-byte stack moves in ${DLL}:\n${spills}")
endif()
message(STATUS "${DLL}: no aligned 32-byte stack moves")
