/*
 * Exports the marked classes while VMDSPGAIN_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(VMDSPGAIN_LIBRARY)
#define VMDSPGAIN_EXPORT Q_DECL_EXPORT
#else
#define VMDSPGAIN_EXPORT Q_DECL_IMPORT
#endif
