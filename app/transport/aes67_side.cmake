# Sources of the AES67, control-device and compromised-device side.
target_sources(tavro_transport PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/AES67Module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AES67Module.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarHubSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordTally.h
    ${CMAKE_CURRENT_LIST_DIR}/DelayedCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DelayedCalls.h
    ${CMAKE_CURRENT_LIST_DIR}/OxlenAes67DevDisco.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OxlenAes67DevDisco.h
    ${CMAKE_CURRENT_LIST_DIR}/TavroMdnsClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TavroMdnsClient.h
    ${CMAKE_CURRENT_LIST_DIR}/TavroMdnsModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TavroMdnsModule.h
    ${CMAKE_CURRENT_LIST_DIR}/VCTRLModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VCTRLModule.h
    ${CMAKE_CURRENT_LIST_DIR}/VCompromisedModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VCompromisedModule.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarAes67CtrlStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarAes67CtrlStatus.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarAes67Sap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarAes67Sap.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarCtrlStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarCtrlStatus.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarMdnsClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarMdnsClient.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarOxlenAes67CtrlStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarOxlenAes67CtrlStatus.h
    ${CMAKE_CURRENT_LIST_DIR}/VelmarUdpWorker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarUdpWorker.h)
target_link_libraries(tavro_transport PUBLIC tavro_mdns)
