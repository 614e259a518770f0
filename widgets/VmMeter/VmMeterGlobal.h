/*
 * Switches VMMETER_EXPORT between export, when VMMETER_LIBRARY is defined, and import.
 */
#pragma once

#include <QtGlobal>

#if defined(VMMETER_LIBRARY)
#define VMMETER_EXPORT Q_DECL_EXPORT
#else
#define VMMETER_EXPORT Q_DECL_IMPORT
#endif
