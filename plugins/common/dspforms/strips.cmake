# The channel strips and the six strip dialogs of the flex DSP panel.
list(APPEND DSPFORMS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ChannelStrips.h ${CMAKE_CURRENT_LIST_DIR}/ChannelStrips.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StripDialogs.h ${CMAKE_CURRENT_LIST_DIR}/StripDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AnalogInChStrip.ui ${CMAKE_CURRENT_LIST_DIR}/NetRxChStrip.ui
    ${CMAKE_CURRENT_LIST_DIR}/UsbInChStrip.ui ${CMAKE_CURRENT_LIST_DIR}/AnalogOutChStrip.ui
    ${CMAKE_CURRENT_LIST_DIR}/NetTxChStrip.ui ${CMAKE_CURRENT_LIST_DIR}/UsbOutChStrip.ui
    ${CMAKE_CURRENT_LIST_DIR}/AnalogInGainForm.ui ${CMAKE_CURRENT_LIST_DIR}/NetRxForm.ui
    ${CMAKE_CURRENT_LIST_DIR}/UsbInForm.ui ${CMAKE_CURRENT_LIST_DIR}/AnalogOutGainForm.ui
    ${CMAKE_CURRENT_LIST_DIR}/NetTxForm.ui ${CMAKE_CURRENT_LIST_DIR}/UsbOutForm.ui)
