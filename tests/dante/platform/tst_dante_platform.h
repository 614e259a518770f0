// Tests of the Dante platform layer, runtime and library object (C API).
#pragma once

#include <QObject>

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data is not a
// test itself: it fills the table of rows for the slot of the same name without that ending.
class TestDantePlatform : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and around each row of a
    // data-driven one.
    void init();
    void cleanup();

    // errors and text
    void errorTable_data();
    void errorTable();
    void errorMessage_data();
    void errorMessage();
    void errorFromSystem_data();
    void errorFromSystem();
    void errorFromErrno_data();
    void errorFromErrno();
    void id64ToText_data();
    void id64ToText();
    void id64FromName_data();
    void id64FromName();
    void id64FromHexAndProcess();
    void domainUuidCompare();
    void nameCopy_data();
    void nameCopy();
    void nameCopyChecked_data();
    void nameCopyChecked();
    void boundedStrings();
    void inetAndBytes();
    void printfEngine_data();
    void printfEngine();
    void printfLongAndAllocated();
    void encodingSet();
    void systemTextTimeAndLists();

    // sockets, sets, timers, loop, runtime
    void socketAddresses();
    void socketErrors();
    // Uses up the process's descriptors for a moment and gives them back before its checks, since
    // a failed check leaves the function at once.
    void socketsStayBelowSelectLimit();
    void recvmsgPacketInfo();
    void connectedSocketReportsReset();
    void socketSetBounds();
    void timerOrdering();
    void periodicTimerKeepsPeriodFromDispatch();
    void timerChangesDuringDispatch();
    void deferredCalls();
    void prepareSelect();
    void processDispatchesLibrarySocketsOnce();
    void handlerRemovingItselfAndReentry();

    // environment and logging
    void envLifecycle();
    void logOutputs();
    void logNetwork();
    void defaultLogger();

    // interfaces
    void interfaceListFromFakeSource();
    void interfaceLookups();
    void interfaceListOfThisMachine();
    void wideText();

    // buffer, domain core, library object
    void bufferOperations();
    void domainCoreListeners();
    void libraryObject();
};
