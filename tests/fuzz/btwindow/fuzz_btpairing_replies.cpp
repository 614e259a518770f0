// Device replies, one per input line, into the ASCII pairing-priority dialog; then Apply.
#include "BtPriorityPairingDialog.h"
#include "BtPriorityTableWidget.h"

#include "../FuzzWidgets.h"

#include <cstddef>
#include <cstdint>

// Plays the device's side of a dialog made anew for each input, then checks the table and the
// number of set requests against macList. The request signals only bump counters; nothing answers
// them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    BtPairingAscii::BtPriorityPairingDialog dialog("Bt-1");
    int gets = 0;
    int sets = 0;
    QObject::connect(&dialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiGetRequest,
        [&](QString, QByteArray) { ++gets; });
    QObject::connect(&dialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiSetRequest,
        [&](QString, QByteArray, bool) { ++sets; });
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // split() removes the newline, so the line ending is put back. Empty input still delivers one
    // bare line ending.
    for (const QByteArray &line : bytes.split('\n'))
        dialog.handleAsciiResponse("Bt-1", line + "\r\n");
    auto *table = dialog.findChild<BtPairingAscii::BtPriorityTableWidget *>("tableWidget");
    if (!table || table->rowCount() != dialog.macList().size())
        __builtin_trap();
    dialog.on_buttonBox_accepted();
    // Fewer sets than entries is fine. The count also includes sets sent while the replies were
    // handled.
    if (sets > dialog.macList().size())
        __builtin_trap();
    return 0;
}
