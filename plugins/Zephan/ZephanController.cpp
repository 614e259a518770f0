/*
 * Translates between model keys and the device's text commands. User changes are checked against
 * the model, given a command template and sent over UDP. Replies pass the device check, are
 * matched by their words and stored in the model. Two timers then gather bursts of replies into
 * one signal each, for the whole window or for temperatures alone, while meter data is announced
 * at once. Query and status replies also emit nextState(), unless they were set aside.
 */
#include "ZephanController.h"

#include "BaseDataModel.h"
#include "DataItem.h"
#include "ReplyText.h"
#include "TavroPlugin.h"

#include <QMetaObject>
#include <QStringList>

namespace {

constexpr int refreshMs = 500;
constexpr int resetRefreshMs = 1000;

// Mutes and the fan may come back from a preset as "true"/"false"; they go out as 1/0.
bool isSwitchKey(const QString &key)
{
    // OMM has no output number, so it must be accepted before the numbered test below.
    if (key == QLatin1String("OMM") || key == QLatin1String("FAN"))
        return true;
    if (!key.startsWith(QLatin1String("OM")))
        return false;
    const int n = BaseController::integer(key.mid(2));
    // Comparing the text with the number written back refuses forms such as OM01.
    return n >= 1 && n <= ZephanController::outputs && key.mid(2) == QString::number(n);
}

int commandValue(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("ID"))
        return value.toBool() ? 1 : 0;
    // QVariant turns the text "true" into 0 through toInt(), which would send a switch as off.
    // Other strings, such as "1", take the plain conversion.
    if (isSwitchKey(key) && value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true") ? 1 : 0;
    }
    return value.toInt();
}

// The command template of a key, with %1 for the value; empty for keys that send nothing.
QString commandFor(const QString &key)
{
    static const QMap<QString, QString> fixed {
        { QStringLiteral("ID"), QStringLiteral("ID %1\r") },
        { QStringLiteral("HPLIMIT"), QStringLiteral("SHPLIMIT %1\r") },
        { QStringLiteral("OMM"), QStringLiteral("SOMM %1\r") },
        { QStringLiteral("OMV"), QStringLiteral("SOMV %1\r") },
        { QStringLiteral("FAN"), QStringLiteral("SFAN %1\r") },
    };
    // Looked up first because OMM and OMV also start with the OM prefix tried below.
    if (fixed.contains(key))
        return fixed.value(key);
    for (const char *prefix : { "OM", "OV" }) {
        if (!key.startsWith(QLatin1String(prefix)))
            continue;
        const QString rest = key.mid(2);
        const int n = BaseController::integer(rest);
        // The last arg() puts %1 back for the value: OM3 becomes "SOM 3 %1" plus the carriage
        // return.
        if (n >= 1 && n <= ZephanController::outputs && rest == QString::number(n))
            return QStringLiteral("S%1 %2 %3\r").arg(QLatin1String(prefix)).arg(n).arg(QStringLiteral("%1"));
    }
    // Keys such as TEMP1 and METERS end here, so changes to them send nothing.
    return QString();
}

} // namespace

ZephanController::ZephanController(TavroPlugin *plugin, BaseDataModel *model, QObject *window)
    : BaseController(plugin, model, window)
    , window(window)
{
    guiRefreshTimer.setInterval(refreshMs);
    tempRefreshTimer.setInterval(refreshMs);
    connect(&guiRefreshTimer, &QTimer::timeout, this, &ZephanController::emitUpdateGui);
    connect(&tempRefreshTimer, &QTimer::timeout, this, &ZephanController::emitUpdateQueryOnly);
}

void ZephanController::createDataItems()
{
    // Every key used by the reply parser must be added here, since store() drops values for
    // unknown items.
    model->addItem(QStringLiteral("ID"), 0, false);
    model->addItem(QStringLiteral("TEMP1"), 0.0, false);
    model->addItem(QStringLiteral("TEMP2"), 0.0, false);
    model->addItem(QStringLiteral("HPLIMIT"), 0, true);
    model->addItem(QStringLiteral("OMM"), false, true);
    model->addItem(QStringLiteral("OMV"), 0, true);
    for (int n = 1; n <= outputs; ++n)
        model->addItem(QStringLiteral("OM%1").arg(n), false, true);
    for (int n = 1; n <= outputs; ++n)
        model->addItem(QStringLiteral("OV%1").arg(n), 0, true);
    model->addItem(QStringLiteral("FAN"), false, true);
    model->addItem(QStringLiteral("METERS"), QVariant(), false);
}

void ZephanController::onUiDataChanged(QString key, QVariant value)
{
    if (!model->contains(key) || !hasDevice())
        return;
    const QString command = commandFor(key);
    if (command.isEmpty())
        return;
    // For OM3 with the text "true" this sends "SOM 3 1" and a carriage return. The model is not
    // written here; it changes when the reply is parsed.
    sendUdpMessage(plugin->deviceName(), command.arg(commandValue(key, value)).toLatin1());
}

int ZephanController::ReceiveData(QString dev_name, QByteArray bytes)
{
    // Returns 1 for another device, 2 for bytes without ACK, and 0 otherwise. Without a plugin,
    // just an empty device name matches.
    if (dev_name != (plugin ? plugin->deviceName() : QString()))
        return 1;
    if (!bytes.contains("ACK"))
        return 2;
    // A NACK also contains ACK, so 0 means that the message was taken, not that a value was
    // stored.
    parseReply(bytes, setAside(bytes));
    return 0;
}

bool ZephanController::store(const QString &key, const QVariant &value)
{
    DataItem *item = model->item(key);
    if (!item)
        return false;
    item->setValue(value);
    return true;
}

void ZephanController::restartGui()
{
    // Starting a running timer begins its interval again, so the window updates 500 ms after the
    // last reply of a burst.
    guiRefreshTimer.start(refreshMs);
}

void ZephanController::parseReply(const QByteArray &bytes, bool setAside)
{
    const QString text = ReplyText::line(bytes);
    // Must come before the word tests, because "NACK ID" also contains "ACK ID".
    if (text.contains(QLatin1String("NACK")))
        return;
    // "ACK GOMV -5" splits into ACK, GOMV and -5, which puts the value in field 2.
    const QStringList f = text.split(QLatin1Char(' '));
    const auto has = [&text](const char *words) { return text.contains(QLatin1String(words)); };
    // One value in field 2 for these forms, in the order they are tried.
    const auto single = [&](const char *key) {
        if (f.size() < 3)
            return;
        store(QString::fromLatin1(key), integer(f[2]));
        restartGui();
    };

    // Order matters below: "ACK GOM" also matches GOMM and GOMV replies, so those longer forms are
    // tested first.
    if (has("ACK ID")) {
        single("ID");
    } else if (has("ACK QUERY")) {
        if (f.size() < 5)
            return;
        store(QStringLiteral("TEMP1"), f[3].toDouble());
        store(QStringLiteral("TEMP2"), f[4].toDouble());
        // Temperatures have their own timer, so a query reply does not cause a full window update.
        tempRefreshTimer.start(refreshMs);
        if (!setAside)
            emit nextState();
    } else if (has("ACK DEFAULTS")) {
        if (window)
            QTimer::singleShot(resetRefreshMs, window.data(), [w = window] {
                if (w)
                    QMetaObject::invokeMethod(w, "on_refresh_pushButton_clicked");
            });
    } else if (has("ACK GHPLIMIT") || has("ACK SHPLIMIT")) {
        single("HPLIMIT");
    } else if (has("ACK GOMM") || has("ACK SOMM")) {
        single("OMM");
    } else if (has("ACK GOMV") || has("ACK SOMV")) {
        single("OMV");
    } else if (has("ACK GOM") || has("ACK SOM")) {
        if (f.size() < 4)
            return;
        const int channel = integer(f[2]);
        if (channel == 0) {
            // Channel 0 carries all outputs as a hex mask with output 1 in the lowest bit: 0005
            // sets OM1 and OM3 and clears the others.
            const uint mask = f[3].toUInt(nullptr, 16);
            for (int n = 1; n <= outputs; ++n)
                store(QStringLiteral("OM%1").arg(n), bool(mask & (1u << (n - 1))));
        } else if (channel >= 1 && channel <= outputs) {
            store(QStringLiteral("OM%1").arg(channel), integer(f[3]));
        } else {
            return;
        }
        restartGui();
    } else if (has("ACK GOV") || has("ACK SOV")) {
        if (f.size() < 4)
            return;
        const int channel = integer(f[2]);
        if (channel == 0) {
            // Output 1 is in field 3 and the last in field 2 + outputs. Checking the count first
            // keeps a short reply from updating part of the levels.
            if (f.size() < 3 + outputs)
                return;
            for (int n = 1; n <= outputs; ++n)
                store(QStringLiteral("OV%1").arg(n), integer(f[2 + n]));
        } else if (channel >= 1 && channel <= outputs) {
            store(QStringLiteral("OV%1").arg(channel), integer(f[3]));
        } else {
            return;
        }
        restartGui();
    } else if (has("ACK GSTAT")) {
        // Reads the raw bytes rather than the split text, because a binary value such as 32 is
        // also a space. A short block leaves before the refresh and nextState().
        if (!parseStatusBlock(bytes))
            return;
        restartGui();
        if (!setAside)
            emit nextState();
    } else if (has("ACK GSM")) {
        QByteArray levels;
        // Each field is one hex level, so "ACK GSM 0A FF" gives the bytes 10 and 255.
        for (int i = 2; i < f.size(); ++i)
            levels.append(char(f[i].toUInt(nullptr, 16) & 0xFF));
        store(QStringLiteral("METERS"), levels);
        emit updateMeters();
    } else if (has("ACK GFAN") || has("ACK SFAN")) {
        single("FAN");
    }
}

bool ZephanController::parseStatusBlock(const QByteArray &bytes)
{
    static const QByteArray lead("ACK GSTAT ");
    const int at = bytes.indexOf(lead);
    // Counts what follows the lead text, so the fixed offsets below are read from a full block.
    if (at < 0 || bytes.size() - at - lead.size() < statusBlockSize)
        return false;
    const QByteArray block = bytes.mid(at + lead.size(), statusBlockSize);
    // Levels are signed bytes: 0xF6 reads as -10 here but would be 246 through u8.
    const auto s8 = [&block](int i) { return int(qint8(block.at(i))); };
    const auto u8 = [&block](int i) { return int(quint8(block.at(i))); };
    // Levels start at byte 0 and mutes at byte 16, so output 1 uses bytes 0 and 16. The single
    // values follow from byte 32 to byte 36.
    for (int n = 1; n <= outputs; ++n) {
        store(QStringLiteral("OV%1").arg(n), s8(n - 1));
        store(QStringLiteral("OM%1").arg(n), u8(15 + n));
    }
    store(QStringLiteral("OMV"), s8(32));
    store(QStringLiteral("OMM"), u8(33));
    store(QStringLiteral("HPLIMIT"), s8(34));
    store(QStringLiteral("FAN"), u8(35));
    store(QStringLiteral("ID"), u8(36));
    return true;
}

void ZephanController::emitUpdateGui()
{
    // Stopping makes the repeating timer fire once per burst. It comes before the signal, so a
    // restart from a connected slot survives.
    guiRefreshTimer.stop();
    emit updateGui();
}

void ZephanController::emitUpdateQueryOnly()
{
    tempRefreshTimer.stop();
    emit updateQueryOnly();
}
