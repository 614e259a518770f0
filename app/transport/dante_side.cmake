# Sources of the Dante side.
target_sources(tavro_transport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DanteReplyGrammar.h ${CMAKE_CURRENT_LIST_DIR}/DanteReplyGrammar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DanteDeviceRoute.h ${CMAKE_CURRENT_LIST_DIR}/DanteDeviceRoute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RouterModel.h ${CMAKE_CURRENT_LIST_DIR}/RouterModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteRouter.h ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteRouter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteBrowse.h ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteBrowse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteCmm.h ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteCmm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteConmon.h ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteConmon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteThread.h ${CMAKE_CURRENT_LIST_DIR}/VelmarDanteThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DevDisco.h ${CMAKE_CURRENT_LIST_DIR}/DevDisco.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DanteModule.h ${CMAKE_CURRENT_LIST_DIR}/DanteModule.cpp)
target_link_libraries(tavro_transport PUBLIC dante tavro_pluginframework)
