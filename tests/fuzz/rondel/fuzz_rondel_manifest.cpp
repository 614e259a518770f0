// A manifest read and planned for a row of each family: any text gives an outcome and a plan
// of known step types, without a crash.
#include "AES67Device.h"
#include "DanteDevice.h"
#include "RdkFile.h"
#include "RondelDev.h"
#include "RondelHost.h"
#include "VCTRLDevice.h"
#include "rdk_JsonParser.h"

#include "../FuzzJson.h"
#include "../FuzzQt.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Answers the parser without a user interface: no package, no override, and messages are thrown
// away. Only the force answer varies with the input.
class Host : public QObject, public RondelHost
{
public:
    RdkFile *package() const override { return nullptr; }
    bool isForceChecked() const override { return force; }
    bool isOverrideChecked() const override { return false; }
    void logLine(const QString &) override { }
    void warn(const QString &, const QString &) override { }
    bool force = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 1)
        return 0;
    Host host;
    // The host is declared before the parser that gets its address, so it is destroyed after it.
    host.force = data[0] & 1;
    rdk_JsonParser parser(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)), &host);

    DanteDevice dante;
    // Taken from the manifest itself, so the vendor agrees with whatever ID the input carries.
    dante.setVendorId(parser.manufacturerId());
    // The shift binds first, so this is bit 2. A first byte of 0x0D sets force, command transport
    // and the model "Ulvo X".
    dante.setCommandTransport(data[0] >> 2 & 1);
    dante.setDanteModel(data[0] & 8 ? "Ulvo X" : "Pellam");
    AES67Device aes;
    aes.parseTxtRecord({ { "comm_rel_ver", "1.0.7" } });
    VCTRLDevice ctrl;
    RondelDev rows[3];
    rows[0].setKind(RondelDev::DanteKind);
    rows[0].setDanteDevice(&dante);
    rows[1].setKind(RondelDev::Aes67Kind);
    rows[1].setAes67Device(&aes);
    rows[2].setKind(RondelDev::ControlKind);
    rows[2].setVctrlDevice(&ctrl);
    static const QStringList types { "Control", "Control_no_ack", "DNT", "MCU", "XMOS", "BIN" };
    for (RondelDev &row : rows) {
        // The answer is ignored, so a plan is built and checked even for a row that needs no
        // update.
        parser.needsUpdate(&row);
        parser.buildPlan(&row);
        for (const RondelDev::Step *s : row.steps())
            if (!types.contains(s->first))
                __builtin_trap();
    }
    return 0;
}
