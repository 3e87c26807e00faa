# Fails unless every operator new in the DLL is the library's own: one that takes
# its block from HeapAlloc and has no way to throw, so that a failed allocation
# gives null (no copy from libstdc++, which would throw std::bad_alloc).
# Usage: cmake -DOBJDUMP=... -DDLL=... -P check-library-heap.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${DLL} failed")
endif()
foreach(symbol _Znwy _Znay _ZnwyRKSt9nothrow_t _ZnayRKSt9nothrow_t)
  string(REGEX MATCHALL "<${symbol}>:\n([^\n]+\n)*" bodies "${code}")
  list(LENGTH bodies count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${DLL}: ${count} definitions of ${symbol}")
  endif()
  if(NOT bodies MATCHES "__imp_HeapAlloc" OR bodies MATCHES "__cxa_throw|bad_alloc|new_handler")
    message(FATAL_ERROR "${DLL}: ${symbol} is not the library's own:\n${bodies}")
  endif()
endforeach()
message(STATUS "${DLL}: operator new is the library's own")
