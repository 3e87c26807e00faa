# Fails unless the driver suite imports from imagenh.dll each of the names a driver
# built by Microsoft's compiler calls when it makes, copies, scales and destroys a
# CS_ImageEnhance of its own, so that those cases go through the exports.
# Usage: cmake -DOBJDUMP=... -DPROGRAM=... -P check-imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCH "DLL Name: imagenh.dll\n([^\n]+\n)*" imports "${dump}")
foreach(name "??0CS_ImageEnhance@@QEAA@XZ" "??0CS_ImageEnhance@@QEAA@AEBV0@@Z"
             "??1CS_ImageEnhance@@UEAA@XZ" "??4CS_ImageEnhance@@QEAAAEAV0@AEBV0@@Z"
             "?Scale@CS_ImageEnhance@@UEAAJPEAVCS_ImageData@@KK@Z")
  string(FIND "${imports}" " ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} does not import ${name} from imagenh.dll:\n${imports}")
  endif()
endforeach()
message(STATUS "${PROGRAM}: imports the exported members of CS_ImageEnhance")
