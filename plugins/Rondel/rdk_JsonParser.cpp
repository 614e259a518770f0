/*
 * Turns a package's update.json into header fields and image entries, then works out which update
 * steps a device row gets. The constructor does all the parsing and checks that the named images
 * can be extracted; needsUpdate and buildPlan afterwards walk the stored steps. Both rest on
 * stepNeeded, which compares package and device versions by product type. The helpers work on the
 * shared row pointer, and buildPlan resets three flags that let one step see what an earlier one
 * queued.
 */
#include "rdk_JsonParser.h"

#include <QJsonDocument>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "RdkFile.h"
#include "RondelDev.h"
#include "RondelHost.h"
#include "VCTRLDevice.h"
#include "taDevices.h"

namespace {

const QString Prefix = QStringLiteral("  RDK - update.json: ");

// The keys every header has, with the text its absence logs.
const QList<QPair<QString, QString>> &requiredKeys()
{
    static const QList<QPair<QString, QString>> keys {
        { "HeaderVer", "missing HeaderVer" },
        { "ManufacturerID", "missing ManufacturerID" },
        { "ProductID", "missing ProductID" },
        { "ProductVer", "missing ProductVer" },
        { "ProductName", "missing ProdductName" },
        { "Warning", "missing Warning" },
        { "RECOVER_DNT", "missing RECOVER_DNT" },
        { "UDP_DNT", "missing UDP_DNT" },
        { "CON_DNT", "missing CON_DNT" },
        { "XUDP_DNT", "missing XUDP_DNT" },
        { "XCON_DNT", "missing XCON_DNT" },
        { "MCU_BIN", "missing MCU_BIN" },
        { "CMDS_BEFORE_DNT", "missing CMDS_BEFORE_DNT" },
        { "CMDS_AFTER_DNT", "missing CMDS_AFTER_DNT" },
        { "CMDS_BEFORE_MCU", "missing CMDS_BEFORE_MCU" },
        { "CMDS_AFTER_MCU", "missing CMDS_AFTER_MCU" },
    };
    return keys;
}

const QStringList ArrayKeys { "RECOVER_DNT", "UDP_DNT", "CON_DNT", "XUDP_DNT", "XCON_DNT",
    "MCU_BIN", "CMDS_BEFORE_DNT", "CMDS_AFTER_DNT", "CMDS_BEFORE_MCU", "CMDS_AFTER_MCU" };
// These entries must be extractable for the package to be accepted. XMOS_BIN joins them for
// headers above 1.0; the DSP entries are not tested.
const QStringList CheckedImages { "RECOVER_DNT", "UDP_DNT", "CON_DNT", "XUDP_DNT", "XCON_DNT",
    "MCU_BIN" };

// Stands in where an older header has no such key: carries says no to it and canExtract lets it
// pass.
const QJsonArray NoImage { "NA", "NA" };

// The host's discovery machine has reached its last state.
constexpr int DiscoveryDone = 11;

int partNumber(const QStringList &parts, int i)
{
    bool ok = false;
    // A missing part reads as an empty string, fails to convert and counts as 0.
    const int n = parts.value(i).toInt(&ok);
    return ok ? n : 0;
}

// Element 0 names a version: the package carries that image.
bool carries(const QJsonArray &entry)
{
    // Element 1 of an entry is the member's file name.
    const QString version = entry.at(0).toString();
    return !version.isEmpty() && version != QLatin1String("NA");
}

} // namespace

// Packs the first two parts as major times 65536 plus minor, each modulo 256, so "1.4" gives
// 0x10004. Further parts are ignored: "1.0.4" gives 0x10000.
quint32 rdk_JsonParser::versionNumber(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    return (quint32(partNumber(parts, 0)) % 256) * 65536 + quint32(partNumber(parts, 1)) % 256;
}

// Parses in order: required keys, then fields, then an extraction test of the images. The parent
// doubles as the host; when it is not a RondelHost, log lines are dropped and no named image can
// be extracted.
rdk_JsonParser::rdk_JsonParser(const QByteArray &manifest, QObject *parent)
    : QObject(parent)
    , host(dynamic_cast<RondelHost *>(parent))
{
    text = QString::fromUtf8(manifest);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isNull() || doc.isEmpty()) {
        corrupt = true;
        return;
    }
    // A top-level array gives an empty object here, so the header checks below report every
    // required key as missing.
    root = doc.object();
    log(Prefix + "Parsing Header section");
    const QJsonObject header = root.value("Header").toObject();
    // Logs and carries on, so that one pass lists all the missing keys before the constructor
    // gives up.
    auto require = [&](const QString &key, const QString &line) {
        if (!header.contains(key)) {
            log(line);
            corrupt = true;
        }
    };
    for (const auto &key : requiredKeys())
        require(key.first, Prefix + key.second);
    const quint32 version = versionNumber(header.value("HeaderVer").toString());
    // True from header 1.1 on; the next test holds from 1.2 on.
    if (version > 0x10000) {
        require("ProductType", "   RDK - update.json: missing ProductType");
        require("XMOS_BIN", Prefix + "missing XMOS_BIN");
    }
    if (version > 0x10001)
        require("MIN_DEV_VERSIONS", Prefix + "missing MIN_DEV_VERSIONS");
    if (corrupt)
        return;

    headerVer = header.value("HeaderVer").toString();
    // A newer header such as 1.5 (0x10005) keeps its version text but leaves valid false, and none
    // of the fields below are filled.
    if (version <= 0x10004) {
        valid = true;
        manufacturer = header.value("ManufacturerID").toString();
        prodId = header.value("ProductID").toString();
        prodVer = header.value("ProductVer").toString();
        prodName = header.value("ProductName").toString();
        warn = header.value("Warning").toString();
        for (const QString &key : ArrayKeys)
            images.insert(key, header.value(key).toArray());
        // Optional keys, so their absence is neither logged nor an error.
        for (const char *key : { "DSP_BIN", "DSP_CFG" })
            if (header.contains(key))
                images.insert(key, header.value(key).toArray());
        // Headers up to 1.0 need not name a product type and are handled as type 1, the Dante
        // branch of stepNeeded and buildPlan.
        if (version < 0x10001) {
            prodType = QStringLiteral("1");
            images.insert("XMOS_BIN", NoImage);
            minVersions = NoImage;
        } else {
            prodType = header.value("ProductType").toString();
            images.insert("XMOS_BIN", header.value("XMOS_BIN").toArray());
            minVersions = version < 0x10002 ? NoImage : header.value("MIN_DEV_VERSIONS").toArray();
        }
    }

    QStringList checked = CheckedImages;
    if (version > 0x10000)
        checked << QStringLiteral("XMOS_BIN");
    for (const QString &key : checked) {
        const QJsonArray entry = imageEntry(key);
        if (canExtract(entry))
            continue;
        const QString title = QStringLiteral("Rondel Warning");
        const QString message
            = QStringLiteral("The RDK file could not extract the file %1").arg(entry.at(1).toString());
        if (host)
            host->warn(title, message);
        else
            RondelHost::showWarning(nullptr, title, message);
        // Stops at the first failure, so the user sees at most one warning. By now valid can
        // already be true, so a caller has to look at corrupt as well.
        corrupt = true;
        break;
    }
    // Without this the steps stay empty, and then needsUpdate returns false and buildPlan queues
    // nothing.
    if (valid)
        update = root.value("Update").toObject();
}

// An empty or "NA" entry has nothing to extract and passes. Otherwise a host with a loaded package
// is needed, and a member that extracts to zero bytes counts as a failure.
bool rdk_JsonParser::canExtract(const QJsonArray &entry)
{
    if (entry.isEmpty() || entry.at(0).toString() == QLatin1String("NA"))
        return true;
    RdkFile *package = host ? host->package() : nullptr;
    return package && !package->extract(entry.at(1).toString()).isEmpty();
}

void rdk_JsonParser::log(const QString &line)
{
    if (host)
        host->logLine(line);
}

// Looks at the shared row, not at an argument, so row must be set before the call. Without a Dante
// device the answer is false and the plain images are chosen.
bool rdk_JsonParser::isUlvoX() const
{
    const DanteDevice *dev = row ? row->danteDevice() : nullptr;
    return dev && dev->danteModel().contains(QLatin1String("Ulvo"))
        && dev->danteModel().contains(QLatin1Char('X'));
}

// Tells whether a step's image differs from what the device runs. The versions are compared for
// inequality, so an older package counts as needed too. As a side effect it makes dev the shared
// row. A product type that is not a number converts to 0 and needs nothing.
bool rdk_JsonParser::stepNeeded(RondelDev *dev, const QString &kind)
{
    row = dev;
    if (!dev)
        return false;
    const QString mcuText = imageEntry("MCU_BIN").at(0).toString();
    switch (prodType.toInt()) {
    case 1: {
        const DanteDevice *dante = dev->danteDevice();
        // No version is compared for these, so with type 1 a DSP step is needed for any row, and
        // this comes before the test for a Dante device.
        if (kind == QLatin1String("DSP_BIN") || kind == QLatin1String("DSP_CFG"))
            return true;
        if (!dante)
            return false;
        if (kind == QLatin1String("DNT")) {
            const QJsonArray entry = imageEntry(isUlvoX() ? "XUDP_DNT" : "UDP_DNT");
            return carries(entry)
                && taDevices::threePartVersion(entry.at(0).toString()) != dante->firmwareVersion();
        }
        if (kind == QLatin1String("MCU"))
            return taDevices::twoPartVersion(mcuText) != dante->mcuVersion();
        return false;
    }
    case 2: {
        const AES67Device *aes = dev->aes67Device();
        if (!aes)
            return false;
        if (kind == QLatin1String("MCU"))
            return taDevices::threePartVersion(mcuText) != aes->mcuVersion();
        // Both sides go through the same conversion, because the device reports this version in a
        // form that still has to be converted.
        if (kind == QLatin1String("XMOS"))
            return taDevices::threePartVersion(imageEntry("XMOS_BIN").at(0).toString())
                != taDevices::threePartVersion(aes->commRelVersion());
        return false;
    }
    case 3: {
        const VCTRLDevice *ctrl = dev->vctrlDevice();
        return ctrl && kind == QLatin1String("MCU")
            && taDevices::threePartVersion(mcuText) != ctrl->mcuVersion();
    }
    default:
        return false;
    }
}

// Ignores the force and override boxes, since it asks stepNeeded directly rather than wanted.
// Steps that only send commands do not make an update necessary.
bool rdk_JsonParser::needsUpdate(RondelDev *dev)
{
    row = dev;
    const QJsonObject steps = update.value("Steps").toObject();
    for (auto it = steps.constBegin(); it != steps.constEnd(); ++it) {
        const QJsonObject step = it.value().toObject();
        if (step.contains("File") && stepNeeded(dev, step.value("File").toArray().at(0).toString()))
            return true;
    }
    return false;
}

// Either box skips the version comparison for every kind. Otherwise the answer concerns the shared
// row, which buildPlan has set.
bool rdk_JsonParser::wanted(const QString &kind)
{
    if (host && (host->isForceChecked() || host->isOverrideChecked()))
        return true;
    return stepNeeded(row, kind);
}

// The first element decides how the whole list is read: plain strings each become a Control step,
// objects choose by require_ack. An object without that key is queued as Control_no_ack. Uses row
// without a test, so it may run only after buildPlan has checked the device.
void rdk_JsonParser::addCommands(const QJsonArray &list)
{
    if (list.isEmpty())
        return;
    if (list.at(0).isString()) {
        for (const QJsonValue &v : list) {
            log(QStringLiteral("  Send ASCI command: %1").arg(v.toString()));
            row->addStep(QStringLiteral("Control"), v.toString());
        }
    } else if (list.at(0).isObject()) {
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            const QString cmd = o.value("cmd").toString();
            log(QStringLiteral("  Send ASCI command: %1").arg(cmd));
            row->addStep(o.value("require_ack").toBool() ? QStringLiteral("Control")
                                                         : QStringLiteral("Control_no_ack"),
                cmd);
        }
    }
}

void rdk_JsonParser::addImage(const QString &type, const QString &label, const QString &key)
{
    log(QStringLiteral("  Update %1 with %2").arg(label, member(key)));
    row->addStep(type, member(key));
}

// Queues the regular Dante image, choosing among four keys by transport and model. Only the first
// such image of a plan is wrapped in the before and after commands; a second one is queued bare.
void rdk_JsonParser::addDanteImage(bool conmon)
{
    const bool first = !commandsAdded;
    if (first)
        addCommands(imageEntry("CMDS_BEFORE_DNT"));
    const bool x = isUlvoX();
    addImage("DNT", "DNT", conmon ? (x ? "XCON_DNT" : "CON_DNT") : (x ? "XUDP_DNT" : "UDP_DNT"));
    if (first) {
        commandsAdded = true;
        addCommands(imageEntry("CMDS_AFTER_DNT"));
    }
}

void rdk_JsonParser::addUdpImageForMcu()
{
    addDanteImage(false);
    // Set here alone, so it marks an image that an MCU step brought in, which a later DNT step
    // need not repeat.
    udpImageAdded = true;
}

// Leaves commandsAdded as it is, so the regular image that follows recovery still gets its
// commands.
void rdk_JsonParser::addRecovery()
{
    addImage("DNT", "DNT", "RECOVER_DNT");
    recoveryAdded = true;
}

void rdk_JsonParser::addMcu()
{
    addCommands(imageEntry("CMDS_BEFORE_MCU"));
    addImage("MCU", "MCU", "MCU_BIN");
    addCommands(imageEntry("CMDS_AFTER_MCU"));
}

// Queues the row's steps in the order they are to run. Earlier steps influence later ones through
// the flags, so an MCU step has to come before the DNT step that completes it.
void rdk_JsonParser::buildPlan(RondelDev *dev)
{
    row = dev;
    // Reset for each device; otherwise the second row would go without its Dante commands.
    commandsAdded = udpImageAdded = recoveryAdded = false;
    if (!dev)
        return;
    log(QStringLiteral("Update: %1").arg(dev->name()));
    const QJsonObject steps = update.value("Steps").toObject();
    const int type = prodType.toInt();
    // QJsonObject iterates in sorted key order, not in file order, so the step keys must sort the
    // way they should run: "10" comes before "2".
    for (auto it = steps.constBegin(); it != steps.constEnd(); ++it) {
        const QJsonObject step = it.value().toObject();
        if (step.isEmpty())
            continue;
        // One key per step is used, the first in sorted order. A step with both Control and File
        // would only send its commands.
        const QString key = step.constBegin().key();
        const QJsonArray list = step.constBegin().value().toArray();
        if (key == QLatin1String("Control")) {
            addCommands(list);
            continue;
        }
        if (key != QLatin1String("File"))
            continue;
        const QString kind = list.at(0).toString();
        if (type == 1) {
            const DanteDevice *dante = dev->danteDevice();
            const bool conmon = dante && dante->commandTransport() == 1;
            if (kind == QLatin1String("MCU") && wanted(kind)) {
                const QString vendor = dante ? dante->vendorId() : QString();
                log(QStringLiteral("Dev Manufacturer : %1  Header Manufacturer : %2")
                        .arg(vendor, manufacturer));
                const bool recovery = carries(imageEntry("RECOVER_DNT"));
                // A missing Dante device gives an empty vendor and ends up here, which is why the
                // other branch can use dante without a test.
                if (vendor.isEmpty() || vendor != manufacturer) {
                    if (recovery)
                        addRecovery();
                    else
                        addUdpImageForMcu();
                } else {
                    const bool discovered = dante->discoveryMachine()
                        && dante->discoveryState() == DiscoveryDone;
                    // A fully discovered device on the other transport takes the MCU image
                    // directly. The rest first get a Dante image: recovery when the package has
                    // one newer than the device's MCU version, else the UDP image.
                    if (!(discovered && !conmon)) {
                        if (recovery
                            && dante->mcuVersion() < taDevices::twoPartVersion(
                                   imageEntry("RECOVER_DNT").at(0).toString()))
                            addRecovery();
                        else
                            addUdpImageForMcu();
                    }
                }
                addMcu();
            } else if (kind == QLatin1String("DNT")) {
                if (wanted(kind)) {
                    // With transport 1 the CON image is queued even after a UDP image. Otherwise a
                    // UDP image queued by the MCU step already does the job and is not sent twice.
                    if (conmon)
                        addDanteImage(true);
                    else if (!(udpImageAdded && !recoveryAdded))
                        addDanteImage(false);
                } else if (conmon ? (udpImageAdded || recoveryAdded) : recoveryAdded) {
                    // The version matches, yet the MCU step has put another image on the device,
                    // so the regular one must follow. With a foreign vendor, a recovery image and
                    // no transport 1, the plan is RECOVER_DNT, the MCU image, then UDP_DNT.
                    addDanteImage(conmon);
                }
            } else if ((kind == QLatin1String("DSP_BIN") || kind == QLatin1String("DSP_CFG"))
                && wanted(kind)) {
                // The kind is itself the image key here; both DSP kinds become BIN steps.
                addImage("BIN", "BIN", kind);
            }
        } else if (type == 2) {
            // Types 2 and 3 have no Dante image to prepare, so the MCU image is queued with just
            // its own commands around it.
            if (kind == QLatin1String("MCU") && wanted(kind))
                addMcu();
            else if (kind == QLatin1String("XMOS") && wanted(kind))
                addImage("XMOS", "XMOS", "XMOS_BIN");
        } else if (type == 3) {
            if (kind == QLatin1String("MCU") && wanted(kind))
                addMcu();
        }
    }
}
