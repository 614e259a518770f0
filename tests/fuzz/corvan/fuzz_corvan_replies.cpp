// A sequence of device replies (separated by byte 0x1E) through the window's dispatcher into
// the store: the start-up query's handlers, the status poll's and the set confirmations.
#include "CorvanDataModel.h"
#include "DerivedStateMachine.h"
#include "JsonReplyDispatcher.h"

#include "../FuzzJsonKeys.h"

#include <QByteArray>
#include <QJsonArray>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <optional>

using corvan::DataModel;

// Fills a fresh DataModel from a run of replies, so later replies meet the state earlier ones
// left. Get handlers are registered up front, one for each start-up step, and each writes to its
// own part of the model. Each reply is parsed here first, to decide on leak checking and on a set
// handler, and then dispatched from its raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    DataModel model;
    JsonReplyDispatcher d;
    // Indexed by the row in DerivedStateMachine::Steps, so both must keep the same order. Rows 23
    // and 24 are null because their replies are binary and go to the mixer block instead.
    QJsonObject DataModel::*entries[] = { &DataModel::infoReply, &DataModel::deviceNameReply,
        &DataModel::networkModeReply, &DataModel::ctrlNetworkReply, &DataModel::aes67NetworkReply,
        &DataModel::flexIoModesReply, &DataModel::usbReply, &DataModel::statusReply, &DataModel::daisyPowerReply,
        &DataModel::logicInReply, &DataModel::logicOutReply, &DataModel::logicOutPortReply,
        &DataModel::audioQosReply, &DataModel::ptpQosReply, &DataModel::ptpReply, &DataModel::inputsReply,
        &DataModel::outputsReply, &DataModel::dspAnalogInReply, &DataModel::dspAes67InReply,
        &DataModel::dspUsbInReply, &DataModel::dspAnalogOutReply, &DataModel::dspAes67OutReply,
        &DataModel::dspUsbOutReply, nullptr, nullptr, &DataModel::functionGenReply, &DataModel::eventsReply };
    for (int row = 0; row < 27; ++row) {
        const QString path = QString::fromLatin1(DerivedStateMachine::Steps[row].path);
        if (DerivedStateMachine::Steps[row].binary) {
            char *block = row == 23 ? model.mixer.mixerGains : model.mixer.mixerMutes;
            const int n = row == 23 ? DataModel::GainBytes : DataModel::MuteBytes;
            d.setGetBinHandler(path, [block, n](const QByteArray &b) {
                // A count above n would mean the copy ran past the gain or mute block.
                if (corvan::copyBinBlock(b, block, n) > n)
                    __builtin_trap();
            });
        } else {
            QJsonObject DataModel::*entry = entries[row];
            // The entry pointer is captured by value because it ends with the loop pass; the model
            // outlives the dispatcher's use of it.
            d.setGetHandler(path, [&model, entry](const QJsonObject &r) { model.*entry = r; });
        }
    }
    // Writes the same model entry as row 6 of the table.
    d.setGetHandler(QStringLiteral("/preset/usb"), [&model](const QJsonObject &r) { model.usbReply = r; });
    int reads = 0;
    d.afterGet = [&](const JsonReply &r) {
        // The poll's handlers replace the query's once the poll runs.
        if (r.param == QLatin1String("/status") || r.param == QLatin1String("/preset/logic_out"))
            corvan::applyPollReply(model, r.object);
        reads += int(model.version() > 2.0);
    };
    for (const QByteArray &reply : input.split('\x1e')) {
        // Full stacks for every input (FuzzJson.h) would cost most of the inputs tried.
        std::optional<__lsan::ScopedDisabler> qtParser;
        // Being declared outside the if, the pause in leak checking lasts through the dispatch and
        // ends with this reply.
        if (fuzzqt::mayRepeatAKey(reply))
            qtParser.emplace();
        const JsonReply parsed = JsonReply::parse(reply);
        if (parsed.cmd == JsonReply::Set && corvan::isPatchPath(parsed.param))
            d.setSetHandler(parsed.param, [&model](const QJsonObject &r) { corvan::applySetReply(model, r); });
        d.dispatch(reply);
    }
    reads += model.dspAnalogOutReply.value(QLatin1String("value")).toArray().size();
    // Only non-negative amounts are added, so this returns 0 while still using the values read.
    return reads < 0;
}
