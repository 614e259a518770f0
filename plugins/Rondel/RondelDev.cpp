/*
 * Holds one row's update plan and links its device record, one of three kinds, to the worker
 * threads. addStep grows the step list and the state machine together, since the machine finds its
 * step by index. refreshView copies the needed fields on the thread that owns the record; workers
 * take that copy through view and notice a new one by the refresh count.
 */
#include "RondelDev.h"

#include "AES67Device.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DevStateMachine.h"
#include "VCTRLDevice.h"
#include "taDevices.h"

RondelDev::RondelDev(QObject *parent)
    : QObject(parent)
    , m_machine(new DevStateMachine(this))
{
}

RondelDev::~RondelDev()
{
    qDeleteAll(m_steps);
}

void RondelDev::addStep(const QString &type, const QString &argument)
{
    m_steps.append(new Step(type, argument));
    m_machine->addState();
}

void RondelDev::resetSteps()
{
    if (m_machine) {
        // The machine goes before the steps it indexes. Connections to the old machine go with it,
        // so its signals have to be connected again on the new one.
        delete m_machine;
        m_machine = new DevStateMachine(this);
    }
    qDeleteAll(m_steps);
    m_steps.clear();
}

QString RondelDev::name() const
{
    switch (m_kind) {
    case DanteKind:
        return m_dante ? m_dante->name() : QString();
    case Aes67Kind:
        return m_aes67 ? m_aes67->name() : QString();
    case ControlKind:
        return m_vctrl ? m_vctrl->name() : QString();
    default:
        return QString();
    }
}

QString RondelDev::versionText() const
{
    switch (m_kind) {
    case DanteKind:
        return m_dante ? taDevices::threePartText(m_dante->firmwareVersion()) : QString();
    case ControlKind:
        return m_vctrl ? taDevices::threePartText(m_vctrl->firmwareVersion()) : QString();
    case Aes67Kind: {
        if (!m_aes67)
            return QString();
        // Major and minor of each: "1.10.2" gives "1.10", not its first three characters.
        auto majorMinor = [](const QString &text) {
            return text.section(QLatin1Char('.'), 0, 1);
        };
        // The first character is dropped before the split: a release of 1.10.2 and an MCU text
        // that then reads 2.3.4 give V1.10.2.3.
        const QString mcu = taDevices::threePartText(m_aes67->mcuVersion()).mid(1);
        return QStringLiteral("V%1.%2").arg(majorMinor(m_aes67->commRelVersion()), majorMinor(mcu));
    }
    default:
        return QString();
    }
}

RondelDev::View RondelDev::view() const
{
    QMutexLocker lock(&m_viewLock);
    return m_view;
}

void RondelDev::refreshView()
{
    // Built afresh each time, so a record that has gone leaves default fields and no old address.
    View v;
    v.name = name();
    v.kind = m_kind;
    v.status = m_status;
    taDevice *rec = nullptr;
    if (m_kind == DanteKind && m_dante) {
        rec = m_dante;
        v.defaultName = m_dante->defaultName();
        v.danteCapabilities = m_dante->danteCapabilities();
        if (DanteDevices *list = m_dante->danteDeviceList())
            for (DanteDevice *d : list->danteDevices())
                v.danteList.append(qMakePair(d->name(), d->macAddress()));
        m_discoveryState.store(m_dante->discoveryState());
    } else if (m_kind == Aes67Kind && m_aes67) {
        rec = m_aes67;
        v.family = m_aes67->productFamily();
    } else if (m_kind == ControlKind && m_vctrl) {
        rec = m_vctrl;
    }
    if (rec) {
        v.recordName = rec->name();
        v.mac = rec->macAddress();
        v.address = rec->address();
    }
    // The lock covers only the replacement, not the reading of the record. The count rises after
    // the discovery state is stored, so a worker that sees a new count reads a state at least that
    // recent.
    QMutexLocker lock(&m_viewLock);
    m_view = v;
    ++m_refreshes;
}
