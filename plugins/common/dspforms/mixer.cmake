# The matrix mixer form and the cells it is built of; each cell stands on its own, so another
# mixer form can lay them out in its own grid.
list(APPEND DSPFORMS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MixerCellPaint.h ${CMAKE_CURRENT_LIST_DIR}/MixerCellPaint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MixerCrosspoint.h ${CMAKE_CURRENT_LIST_DIR}/MixerCrosspoint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialMixerCell.h ${CMAKE_CURRENT_LIST_DIR}/DialMixerCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialMixerCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerCell.h ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/CornerHeaderCell.h ${CMAKE_CURRENT_LIST_DIR}/CornerHeaderCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CornerHeaderCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/HorizontalHeaderCell.h ${CMAKE_CURRENT_LIST_DIR}/HorizontalHeaderCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HorizontalHeaderCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/VerticalHeaderCell.h ${CMAKE_CURRENT_LIST_DIR}/VerticalHeaderCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VerticalHeaderCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/ToneGenHeaderCell.h ${CMAKE_CURRENT_LIST_DIR}/ToneGenHeaderCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToneGenHeaderCell.ui
    ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerForm.h ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MatrixMixerForm.ui)
