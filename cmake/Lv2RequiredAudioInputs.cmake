# Post-build step of the LV2 bundle: every audio input port becomes one the host must connect.
# JUCE 7.0.5's LV2 wrapper copies from every audio input port without a null check, but its description
# generator marks the ports of a bus that starts disabled (the side-chain) "connectionOptional"; a host that
# then leaves them unconnected crashes the plug-in. Usage: cmake -DTTL_FILE=<bundle>/dsp.ttl -P <this file>
if(NOT EXISTS "${TTL_FILE}")
    message(FATAL_ERROR "LV2 description not found: ${TTL_FILE}")
endif()

file(READ "${TTL_FILE}" ttl)

# A port's description runs from "a lv2:InputPort , lv2:AudioPort" to the "]" that closes it.
string(REGEX REPLACE "(a lv2:InputPort , lv2:AudioPort ;[^]]*)\n[\t ]*lv2:portProperty lv2:connectionOptional ;"
       "\\1" ttl "${ttl}")

if(ttl MATCHES "a lv2:InputPort , lv2:AudioPort ;[^]]*connectionOptional")
    message(FATAL_ERROR "An audio input port of ${TTL_FILE} is still optional: the generated description changed")
endif()
if(NOT ttl MATCHES "a lv2:InputPort , lv2:AudioPort ;")
    message(FATAL_ERROR "No audio input port in ${TTL_FILE}: the generated description changed")
endif()

file(WRITE "${TTL_FILE}" "${ttl}")
