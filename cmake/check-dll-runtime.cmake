# Fails unless the DLL keeps nothing that could outlive FreeLibrary and loads nothing
# but system DLLs: no TLS directory (no TLS callbacks, no thread-local data), an entry
# point that is DllMain itself (no language runtime set up before it), imports only
# from the system DLLs below, and none of the kernel32 functions that would leave
# state behind (TLS indexes, vectored handlers, threads, exit callbacks).
# Usage: cmake -DOBJDUMP=... -DNM=... -DDLL=... -P check-dll-runtime.cmake
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${DLL} failed")
endif()

if(NOT dump MATCHES "Entry 9 0+ 0+ Thread Storage Directory")
  string(REGEX MATCH "Entry 9 [^\n]*" tls "${dump}")
  message(FATAL_ERROR "${DLL} has a TLS directory: ${tls}")
endif()

string(REGEX MATCH "AddressOfEntryPoint[ \t]+([0-9a-fA-F]+)" entry "${dump}")
set(entry_rva ${CMAKE_MATCH_1})
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" base "${dump}")
math(EXPR entry_address "0x${CMAKE_MATCH_1} + 0x${entry_rva}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX MATCH "([0-9a-fA-F]+) T DllMain\n" dll_main "${symbols}")
math(EXPR dll_main_address "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT dll_main OR NOT entry_address EQUAL dll_main_address)
  message(FATAL_ERROR "${DLL}: the entry point (${entry_address}) is not DllMain (${dll_main_address})")
endif()

set(allowed ADVAPI32.dll KERNEL32.dll mscms.dll msvcrt.dll USER32.dll VERSION.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
list(TRANSFORM names REPLACE "DLL Name: " "")
foreach(name ${names})
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${DLL} imports ${name}; allowed: ${allowed}")
  endif()
endforeach()

foreach(function TlsAlloc FlsAlloc AddVectoredExceptionHandler AddVectoredContinueHandler
                 CreateThread _beginthreadex atexit _onexit _initterm malloc calloc realloc free)
  if(dump MATCHES "[ \t]${function}\n")
    message(FATAL_ERROR "${DLL} imports ${function}")
  endif()
endforeach()
message(STATUS "${DLL}: no TLS directory, entry point DllMain, imports ${names}")
