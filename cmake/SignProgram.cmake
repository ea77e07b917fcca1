# Signs a program in place with Authenticode (SHA-256), through osslsigncode:
#   cmake -DPROGRAM=file.exe -DCERTIFICATE=cert.pem -DKEY=key.pem -P cmake/SignProgram.cmake
# The build runs it after linking Uninstall.exe where it is given a certificate; the signing test
# runs it on a copy of the program.
foreach(name PROGRAM CERTIFICATE KEY)
  if(NOT ${name})
    message(FATAL_ERROR "SignProgram.cmake: ${name} is not given")
  endif()
endforeach()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "osslsigncode is needed to sign ${PROGRAM} (scripts/setup.sh installs it)")
endif()
set(signed "${PROGRAM}.signed")
file(REMOVE "${signed}")
execute_process(
  COMMAND "${OSSLSIGNCODE}" sign -certs "${CERTIFICATE}" -key "${KEY}" -h sha256 -in "${PROGRAM}" -out "${signed}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "signing ${PROGRAM} failed: ${output}")
endif()
file(RENAME "${signed}" "${PROGRAM}")
