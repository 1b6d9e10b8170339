# Post-build step of the LV2 bundle: the maintainer's homepage and mailbox are left out unless the build names
# them. JUCE 7.0.5 writes "foaf:homepage <...>" and "foaf:mbox <...>" from COMPANY_WEBSITE and COMPANY_EMAIL
# even when they are empty, and an empty "<>" is the description file itself: hosts then offer the bundle's
# dsp.ttl as the author's homepage and email. Usage: cmake -DTTL_FILE=<bundle>/dsp.ttl -P <this file>
if(NOT EXISTS "${TTL_FILE}")
    message(FATAL_ERROR "LV2 description not found: ${TTL_FILE}")
endif()

file(READ "${TTL_FILE}" ttl)

string(REGEX REPLACE "\n[\t ]*foaf:(homepage|mbox) <> ;" "" ttl "${ttl}")

if(ttl MATCHES "<>")
    message(FATAL_ERROR "${TTL_FILE} still holds an empty link <>: the generated description changed")
endif()
if(NOT ttl MATCHES "foaf:name ")
    message(FATAL_ERROR "No maintainer in ${TTL_FILE}: the generated description changed")
endif()

file(WRITE "${TTL_FILE}" "${ttl}")
