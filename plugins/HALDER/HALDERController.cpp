/*
 * Carries settings to the device as text commands ending in a carriage return, and sorts the
 * replies. A change enters at onUiDataChanged and leaves as the text setCommand builds. A reply
 * enters at ReceiveData, which hands menu and target data to the menu builder, emits single values
 * as DevDataChanged and passes JSON to menuResults. nextState drives the window's query: it goes
 * out when a step is answered or refused, but for reads in several parts not until the builder
 * reports them complete.
 */
#include "HALDERController.h"

#include "DataModel.h"
#include "LoadReport.h"
#include "MenuBuilderForm.h"
#include "ReplyText.h"
#include "TavroPlugin.h"
#include "taDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// Text that is neither "true" nor "false" goes through toInt, so "2" gives 1, while empty or
// unreadable text gives 0.
QString boolText(const QVariant &v)
{
    const QString t = v.toString();
    return (t == QLatin1String("true") || (t != QLatin1String("false") && t.toInt() != 0)) ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// This connection is made before the window adds its own refresh to finishMenuConfig. Qt calls
// slots in the order of connection, so the builder closes its sync before a new query starts.
HALDERController::HALDERController(TavroPlugin *plugin, DataModel *model, MenuBuilderForm *menuBuilder, QObject *window)
    : BaseController(plugin, model, window), m_menuBuilder(menuBuilder)
{
    connect(this, &HALDERController::finishMenuConfig, menuBuilder, &MenuBuilderForm::onFinishMenuConfig);
}

HALDERController::~HALDERController() = default;

QByteArray HALDERController::setCommand(const QString &key, const QVariant &value)
{
    // The letter chooses the formatting: b for a flag, i for a whole number, t for text passed
    // through unchanged. LP is text, so a PIN such as 0042 keeps its leading zeros.
    static const QMap<QString, QPair<char, const char *>> table {
        { "ID", { 'b', "ID %1\r" } }, { "LBB", { 'i', "SLBB %1\r" } }, { "LBT", { 'i', "SLBT %1\r" } },
        { "DB", { 'i', "SDB %1\r" } }, { "DT", { 'i', "SDT %1\r" } }, { "LPM", { 'b', "SLPM %1\r" } },
        { "LP", { 't', "SLP %1\r" } }, { "DL", { 'i', "SDL %1\r" } }, { "GDR", { 'i', "SDR %1\r" } },
        { "CM", { 't', "SCM %1\r" } },
    };
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return QByteArray();
    QString arg;
    const QString t = value.toString();
    // Whole-number keys may also arrive as true or false. GDR with the text "true" becomes "SDR
    // 1\r"; toInt alone would read that text as 0.
    const bool isBool = value.type() == QVariant::Bool || it->first == 'b'
        || (it->first == 'i' && (t == QLatin1String("true") || t == QLatin1String("false")));
    if (isBool)
        arg = boolText(value);
    else if (it->first == 'i')
        arg = QString::number(value.toInt());
    else
        arg = value.toString();
    return QString::fromLatin1(it->second).arg(arg).toUtf8();
}

void HALDERController::onUiDataChanged(QString key, QVariant data)
{
    if (!model->contains(key))
        return;
    // Keys that are in the model but not in the command table, such as MAC or IP, give an empty
    // command, and nothing is sent.
    const QByteArray command = setCommand(key, data);
    if (!command.isEmpty())
        sendUdpMessage(plugin->deviceName(), command);
}

void HALDERController::sendDeviceName(QString name)
{
    sendUdpMessageNoDev(QStringLiteral("SDN %1\r").arg(name).toUtf8());
    plugin->setSettingsChanged(false);
    plugin->setUnappliedChanges(false);
}

void HALDERController::whenReadDone()
{
    // One menu read takes several replies, so the query moves on when the builder has them all,
    // not on each reply.
    if (m_menuBuilder->isMenuReadDone())
        emit nextState();
}

void HALDERController::whenTargetsDone()
{
    if (m_menuBuilder->isDevListReadDone())
        emit nextState();
}

// Dispatches by substring, so the order of the tests matters. "NACK GF" also contains "ACK GF",
// which is why refusals are handled first and return before the ACK branches.
int HALDERController::ReceiveData(QString, QByteArray bytes)
{
    const QString text = ReplyText::line(bytes);
    const QList<QByteArray> tokens = text.toUtf8().split(' ');
    // A rule that reads a value drops a reply that lacks it.
    auto token3 = [&](bool &present) {
        // "ACK GF 3" splits into ACK, GF and 3, so the value sits at index 2.
        present = tokens.size() > 2 && !tokens.at(2).isEmpty();
        return present ? QString::fromUtf8(tokens.at(2)) : QString();
    };
    bool present = false;
    if (!text.isEmpty() && text.at(0) == QLatin1Char('{'))
        return menuResults(bytes);
    if (text.contains(QLatin1String("NACK"))) {
        if (text.contains(QLatin1String("NACK GF")) || text.contains(QLatin1String("NACK GMID")))
            emit nextState();
        else if (text.contains(QLatin1String("NACK GDI"))) {
            // The flag true marks a refusal. The completion check still runs, because the refused
            // request may have been the last one outstanding.
            m_menuBuilder->recvGDI(bytes, true);
            whenTargetsDone();
        } else if (text.contains(QLatin1String("NACK GMI"))) {
            m_menuBuilder->recvGMI(bytes, true);
            whenReadDone();
        } else if (text.contains(QLatin1String("NACK GMBA"))) {
            m_menuBuilder->recvGMBA(bytes, true);
            whenReadDone();
        } else if (text.contains(QLatin1String("NACK GLI"))) {
            m_menuBuilder->recvGLI(bytes, true);
            whenReadDone();
        } else if (text.contains(QLatin1String("NACK SMID"))) {
            TavroSnapshot::LoadReport(plugin).finished(false);
        } else if (text.contains(QLatin1String("NACK GDR"))) {
            emit nextState();
        } else if (text.contains(QLatin1String("NACK GND"))) {
            // A refused target count ends the target step instead of holding the query.
            emit nextState();
        }
        return 0;
    }
    if (text.contains(QLatin1String("ACK GF"))) {
        const QString v = token3(present);
        if (!present)
            return 0;
        m_menuBuilder->setDefaultLevelFooter(v.toInt());
        // GMIID and GMID both contain or resemble GMI: "ACK GMIID" is tested ahead of "ACK GMI",
        // and "ACK GMID" is excluded there so that it reaches its own branch below.
        emit nextState();
    } else if (text.contains(QLatin1String("ACK GMIID"))) {
        m_menuBuilder->recvGMIID(bytes);
        whenReadDone();
    } else if (text.contains(QLatin1String("ACK GMI")) && !text.contains(QLatin1String("ACK GMID"))) {
        m_menuBuilder->recvGMI(bytes, false);
        whenReadDone();
    } else if (text.contains(QLatin1String("ACK GMBA"))) {
        m_menuBuilder->recvGMBA(bytes, false);
        whenReadDone();
    } else if (text.contains(QLatin1String("ACK GLI"))) {
        m_menuBuilder->recvGLI(bytes, false);
        whenReadDone();
    } else if (text.contains(QLatin1String("ACK GND"))) {
        if (!(tokens.size() > 2 && !tokens.at(2).isEmpty()))
            return 0;
        m_menuBuilder->recvGND(bytes);
        whenTargetsDone();
    } else if (text.contains(QLatin1String("ACK GDI"))) {
        m_menuBuilder->recvGDI(bytes, false);
        whenTargetsDone();
    } else if (text.contains(QLatin1String("ACK GMID"))) {
        const QString id = token3(present);
        if (!present)
            return 0;
        m_menuBuilder->setDeviceMenuId(id);
        emit nextState();
    } else if (text.contains(QLatin1String("ACK SMID"))) {
        TavroSnapshot::LoadReport(plugin).finished(true);
        plugin->setSettingsChanged(false);
        plugin->setUnappliedChanges(false);
    } else if (text.contains(QLatin1String("QUERY"))) {
        // The values go out before nextState, so the window has them when the query enters its
        // next step.
        queryReply(tokens);
        emit nextState();
    } else if (text.contains(QLatin1String("GDR"))) {
        const QString v = token3(present);
        if (!present)
            return 0;
        emit DevDataChanged(QStringLiteral("GDR"), v.toInt() != 0);
        emit nextState();
    } else if (text.contains(QLatin1String("DEFAULTS"))) {
        emit refresh();
    }
    return 0;
}

void HALDERController::queryReply(const QList<QByteArray> &tokens)
{
    // The map sorts by key and keeps the last of repeated keys. DT therefore goes out ahead of
    // LBT, whose display in the window copies the display timeout.
    QMap<QString, QString> pairs;
    for (const QByteArray &t : tokens) {
        if (!t.contains('='))
            continue;
        const QList<QByteArray> parts = t.split('=');
        // A token "A=" gives an empty value, and of "A=b=c" just b is kept.
        pairs.insert(QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.value(1)));
    }
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        // The choices are refilled before the value goes out, as the window selects the mode by
        // finding its text among them.
        if (it.key() == QLatin1String("CM"))
            emit rebuildModeCombo(it.value() == QLatin1String("NONE"));
        emit DevDataChanged(it.key(), it.value());
    }
}

int HALDERController::menuResults(const QByteArray &bytes)
{
    // Parsing stops at the first NUL byte, if there is one, so padding after the JSON text does
    // not spoil it.
    const QJsonObject doc = QJsonDocument::fromJson(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')).trimmed()).object();
    const QJsonValue ids = doc.value(QLatin1String("json_ids"));
    const QJsonValue results = doc.value(QLatin1String("result_ids"));
    if (!ids.isArray() || !results.isArray())
        return 0;
    // Results with no sync of this page awaiting them (a repeat, or another panel's send)
    // close nothing: no mode and no menu id go out for a menu this page did not send.
    if (!m_menuBuilder->syncAwaitingResults())
        return 0;
    emit disablePlugin(false);
    const QList<QByteArray> packets = m_menuBuilder->sentPackets();
    const QJsonArray idArray = ids.toArray();
    const QJsonArray resultArray = results.toArray();
    QMap<QString, uchar> records;
    for (int i = 0; i < idArray.size(); ++i) {
        const int id = idArray.at(i).toInt(0);
        // The lookahead keeps id 1 from matching a packet that holds id 12.
        const QRegularExpression member(QStringLiteral("\"jsonId\":%1(?!\\d)").arg(id));
        for (const QByteArray &p : packets) {
            // Pairs each result with the sent packets naming its id, under a key of the id and the
            // packet's first two characters. A missing result counts as 0, which means no error.
            if (member.match(QString::fromUtf8(p)).hasMatch())
                records.insert(QStringLiteral("%1:%2").arg(id).arg(QString::fromLatin1(p.left(2))),
                    uchar(resultArray.at(i).toInt(0)));
        }
    }
    QList<uchar> errors;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (it.value() != 0)
            errors << it.value();
    emit plugin->logData(QStringLiteral("Results from sending menu...."));
    for (const QByteArray &p : packets)
        emit plugin->logData(QString::fromUtf8(p));
    emit plugin->logData(QStringLiteral("JSON Response from device..."));
    emit plugin->logData(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)));
    if (!errors.isEmpty()) {
        QString list;
        for (uchar code : errors)
            list += QStringLiteral("   %1\n").arg(code);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Failed Sending Menu"),
            QStringLiteral("The device reported the following list of error codes while applying\nthe menu configuration.  "
                           "Please contact customer support.\n\nErrors:\n%1")
                .arg(list),
            QMessageBox::Ok);
        // The sync is closed before the box opens, since results arriving in the box's event loop
        // must not find it still waiting.
        m_menuBuilder->endSync();
        // The box runs an event loop in which the plug-in, and this controller, may be closed.
        const TavroSnapshot::LoadReport report(plugin);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        // After exec just the local report is used, no member of this object.
        report.finished(false);
        return 2;
    }
    emit finishMenuConfig();
    return 0;
}
