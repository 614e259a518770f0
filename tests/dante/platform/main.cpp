/*
 * Runs the TestDantePlatform slots from a main() that creates no application object.
 */
#include <QtTest>

#include "tst_dante_platform.h"

QTEST_APPLESS_MAIN(TestDantePlatform)
