# The EQ band editor, the EQ pages of the analog inputs and outputs and their dialogs.
list(APPEND DSPFORMS_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/DspBand.h ${CMAKE_CURRENT_SOURCE_DIR}/DspBand.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DspBand.ui
    ${CMAKE_CURRENT_SOURCE_DIR}/EqPage.h ${CMAKE_CURRENT_SOURCE_DIR}/EqPage.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/AnalogInEqCh.ui ${CMAKE_CURRENT_SOURCE_DIR}/AnalogOutEqCh.ui
    ${CMAKE_CURRENT_SOURCE_DIR}/EqForm.h ${CMAKE_CURRENT_SOURCE_DIR}/EqForm.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/AnalogInEqForm.ui ${CMAKE_CURRENT_SOURCE_DIR}/AnalogOutEqForm.ui)
