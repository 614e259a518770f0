/*
 * Keeps the table of devices offered for the selected package and paints its status and progress
 * cells. When the devices or the package change, every row is thrown away and rebuilt from the
 * list that matches the package's product type; each new row is wired to the window and its
 * workers, given its plan, and checked if it needs the update and nothing holds it back. Rows sit
 * in a map keyed by device name, so a row number is a position in name order. The delegates read
 * the rows through the model at each paint.
 */
#include "RondelDevList.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "DevStateMachine.h"
#include "RondelDev.h"
#include "RondelHost.h"
#include "VCTRLDevice.h"
#include "rdk_JsonParser.h"
#include "taDevices.h"

// Stays outside any namespace because Q_INIT_RESOURCE declares its functions where it is used and
// would look for them inside that namespace. Without the calls a linker can drop the resources,
// and the icon paths would find nothing.
static void initRondelResources()
{
    // The icons live in the static libraries' own resource files.
    Q_INIT_RESOURCE(tftp);
    Q_INIT_RESOURCE(rondel);
}

void Rondel::DevList::initResources()
{
    initRondelResources();
}

namespace Rondel {

namespace {

const taDevice *recordOf(const RondelDev *row)
{
    switch (row->kind()) {
    case RondelDev::DanteKind:
        return row->danteDevice();
    case RondelDev::Aes67Kind:
        return row->aes67Device();
    case RondelDev::ControlKind:
        return row->vctrlDevice();
    default:
        return nullptr;
    }
}

// A limit of the package's minimum versions: missing, empty or "NA" sets none.
bool hasLimit(const QVariantList &mins, int i)
{
    const QString text = mins.value(i).toString();
    return !text.isEmpty() && text != QLatin1String("NA");
}

} // namespace

// The parent doubles as host when it is a RondelHost. Otherwise host stays null, each use falls
// back to a default, and no row is built.
DevList::DevList(QObject *parent)
    : QAbstractListModel(parent)
    , host(dynamic_cast<RondelHost *>(parent))
{
    initRondelResources();
    checkedIcon = QIcon(QStringLiteral(":/images/checked_white.png"));
    uncheckedIcon = QIcon(QStringLiteral(":/images/unchecked_white.png"));
    lockedIcon = QIcon(QStringLiteral(":/images/locked.png"));
}

DevList::~DevList()
{
    qDeleteAll(rows);
}

// Steps through the map from its start, as a QMap has no access by position. Rows out of range
// give null, as does a table without any device list yet.
RondelDev *DevList::rowAt(int row) const
{
    if (!anyList() || row < 0 || row >= rows.size())
        return nullptr;
    return std::next(rows.constBegin(), row).value();
}

QModelIndex DevList::indexOf(const QString &name, int column) const
{
    const auto it = rows.constFind(name);
    if (it == rows.constEnd())
        return {};
    return index(int(std::distance(rows.constBegin(), it)), column);
}

// Makes or cuts the connections of one row's state machine with the workers and the window. One
// list of links serves both directions, so whatever is made here can be cut again. Wiring a row
// twice without cutting it first would deliver each signal twice.
void DevList::wire(RondelDev *row, bool on)
{
    DevStateMachine *m = row->stateMachine();
    const QList<QObject *> w = host ? host->workers() : QList<QObject *>();
    QObject *window = host ? host->windowObject() : nullptr;
    auto link = [on](QObject *from, const char *signal, QObject *to, const char *slot) {
        if (!from || !to)
            return;
        if (on)
            QObject::connect(from, signal, to, slot, Qt::QueuedConnection);
        else
            QObject::disconnect(from, signal, to, slot);
    };
    // The order must match workers 1 to 6: entry i goes to w[i + 1], so req_dnt_update at 0
    // reaches the Dante worker at 1 and req_vctrl_mcu_update at 5 the control-device MCU worker at
    // 6.
    static const char *const imageRequests[] = { SIGNAL(req_dnt_update(QString, RondelDev *)),
        SIGNAL(req_mcu_update(QString, RondelDev *)), SIGNAL(req_aes_mcu_update(QString, RondelDev *)),
        SIGNAL(req_aes_xmos_update(QString, RondelDev *)),
        SIGNAL(req_bin_update(QString, RondelDev *)),
        SIGNAL(req_vctrl_mcu_update(QString, RondelDev *)) };
    // Any other number of workers, such as the empty list of a missing host, leaves the worker
    // links out and keeps the indexes in range.
    if (w.size() == 7) {
        link(m, SIGNAL(req_control(bool, QString, RondelDev *)), w[0],
            SLOT(handleStartThread(bool, QString, RondelDev *)));
        link(m, SIGNAL(req_control_no_ack(bool, QString, RondelDev *)), w[0],
            SLOT(handleStartThread(bool, QString, RondelDev *)));
        for (int i = 0; i < 6; ++i)
            link(m, imageRequests[i], w[i + 1], SLOT(handleStartThread(QString, RondelDev *)));
        for (QObject *worker : w) {
            link(worker, SIGNAL(nextState(RondelDev *)), m, SLOT(nextStateHandled(RondelDev *)));
            link(worker, SIGNAL(stepProgress(QString, int)), window,
                SLOT(handleStepProgressVal(QString, int)));
        }
    }
    link(m, SIGNAL(done(RondelDev *)), window, SLOT(process_next(RondelDev *)));
    link(m, SIGNAL(progress(QString, int)), window, SLOT(handleProgressVal(QString, int)));
    link(m, SIGNAL(stepProgress(QString, int)), window, SLOT(handleStepProgressVal(QString, int)));
}

// Rebuilds the table inside one model reset. All old rows are deleted, so no row pointer or index
// may be kept across the call.
void DevList::handleDevicesChanged()
{
    beginResetModel();
    while (!rows.isEmpty()) {
        RondelDev *row = rows.first();
        wire(row, false);
        rows.erase(rows.begin());
        delete row;
    }
    rdk_JsonParser *parser = host ? host->getParser() : nullptr;
    struct Family
    {
        taDevices *list;
        taDevice::e_dev_type type;
        int kind;
    };
    // Product type 1 reads the Dante list, 2 the AES67 list and 3 the control list. Any other
    // type, or no parser, leaves the list null and the table empty.
    Family family { nullptr, taDevice::DEV_TYPE_NONE, RondelDev::NoKind };
    if (parser) {
        switch (parser->productType().toInt()) {
        case 1:
            family = { danteList, taDevice::DEV_TYPE_DANTE, RondelDev::DanteKind };
            break;
        case 2:
            family = { aes67List, taDevice::DEV_TYPE_AES67, RondelDev::Aes67Kind };
            break;
        case 3:
            family = { controlList, taDevice::DEV_TYPE_CTRL, RondelDev::ControlKind };
            break;
        }
    }
    if (family.list) {
        // A list is picked only when there is a parser, and that comes from host, so host is not
        // null here.
        const bool all = host->isOverrideChecked();
        for (taDevice *dev : family.list->devices()) {
            // The window hands in the same list for all three families, so the type test has to
            // pick the right devices. The casts below rely on it.
            if (!dev || !dev->isPresent() || dev->devType() != family.type)
                continue;
            const QString maker = family.kind == RondelDev::DanteKind
                ? static_cast<DanteDevice *>(dev)->vendorId()
                : dev->manufacturer();
            // The override lifts the maker and product match only; a device must still be present
            // and of the package's family.
            if (!all
                && (maker != parser->manufacturerId() || dev->model() != parser->productName()))
                continue;
            auto *row = new RondelDev;
            wire(row, true);
            row->setKind(family.kind);
            if (family.kind == RondelDev::DanteKind)
                row->setDanteDevice(static_cast<DanteDevice *>(dev));
            else if (family.kind == RondelDev::Aes67Kind)
                row->setAes67Device(static_cast<AES67Device *>(dev));
            else
                row->setVctrlDevice(static_cast<VCTRLDevice *>(dev));
            parser->buildPlan(row);
            // A second record of the same name replaces the first row, which goes.
            if (RondelDev *old = rows.take(dev->name())) {
                wire(old, false);
                delete old;
            }
            rows.insert(dev->name(), row);
            // A new row starts unchecked, and only one that needs the update can be checked. A
            // Dante row must also be free of both locks, while for the others the minimum versions
            // alone decide.
            if (parser->needsUpdate(row))
                row->setChecked(family.kind == RondelDev::DanteKind
                        ? !hasLock(row) && !belowMinimumVersion(row)
                        : !belowMinimumVersion(row));
        }
    }
    endResetModel();
}

bool DevList::hasLock(const RondelDev *row)
{
    const DanteDevice *dev = row->kind() == RondelDev::DanteKind ? row->danteDevice() : nullptr;
    return dev && (dev->isDanteLocked() || dev->paramLock());
}

// Compares the record with the package's limits, entry 0 for the MCU and entry 1 for the firmware.
// One of them being lower is enough, and an equal version passes. With limits of "NA" and "2.1.0"
// only the firmware is compared.
bool DevList::belowMinimumVersion(RondelDev *row) const
{
    rdk_JsonParser *parser = host ? host->getParser() : nullptr;
    const taDevice *dev = row ? recordOf(row) : nullptr;
    if (!parser || !dev)
        return false;
    const QVariantList mins = parser->minDevVersions();
    bool below = false;
    if (hasLimit(mins, 0)) {
        const QString text = mins.at(0).toString();
        const quint32 limit = row->kind() == RondelDev::DanteKind ? taDevices::twoPartVersion(text)
                                                                  : taDevices::threePartVersion(text);
        below = dev->mcuVersion() < limit;
    }
    if (hasLimit(mins, 1))
        below = below || dev->firmwareVersion() < taDevices::threePartVersion(mins.at(1).toString());
    return below;
}

// The version test behind a Dante row's click, icon and message. An MCU version of 0 switches it
// off, so a click can check such a row even where the rebuild left it unchecked.
bool DevList::belowWithMcu(RondelDev *row) const
{
    return row->kind() == RondelDev::DanteKind && row->danteDevice()
        && row->danteDevice()->mcuVersion() != 0 && belowMinimumVersion(row);
}

bool DevList::isBlocked(RondelDev *row) const
{
    return hasLock(row) || belowMinimumVersion(row);
}

// Gives the row fresh steps before it is checked again. The links are cut before resetSteps and
// made after it, so if that replaces the state machine, the old one is unwired and the new one
// wired. The plan comes last, as resetSteps would undo it.
void DevList::resetRow(RondelDev *row)
{
    wire(row, false);
    row->resetSteps();
    wire(row, true);
    if (rdk_JsonParser *parser = host ? host->getParser() : nullptr)
        parser->buildPlan(row);
}

// Toggles the check mark: a checked or held-back row ends unchecked, any other gets a fresh plan
// and is checked. Nothing changes while the host locks the rows. The host is told of each click
// after the model reset has ended, so it sees the new state.
void DevList::handleRowClick(QModelIndex idx)
{
    beginResetModel();
    RondelDev *row = rowAt(idx.row());
    rdk_JsonParser *parser = host ? host->getParser() : nullptr;
    if (row && !(host && host->rowsLocked())) {
        const int type = parser ? parser->productType().toInt() : 0;
        if (type == 2 || type == 3) {
            if (belowMinimumVersion(row) || row->isChecked()) {
                row->setChecked(false);
            } else {
                resetRow(row);
                row->setChecked(true);
            }
        } else if (hasLock(row) || belowWithMcu(row) || row->isChecked()) {
            row->setChecked(false);
        } else {
            resetRow(row);
            row->setChecked(true);
        }
    }
    endResetModel();
    if (host)
        host->handleRowClick(idx);
}

void DevList::resetProgressValues()
{
    for (RondelDev *row : qAsConst(rows)) {
        // Outside the bar's default range of 0 to 100, so QProgressBar ignores the value and the
        // painted bar stays empty.
        row->setProgress(-1);
        row->setChecked(false);
    }
}

int DevList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !anyList() ? 0 : rows.size();
}

int DevList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 6;
}

// Drops the first character of the version text, so "v1.2.3" would match a package version of
// "1.2.3". Without a parser, any text longer than one character differs.
bool DevList::versionDiffers(RondelDev *row) const
{
    rdk_JsonParser *parser = host ? host->getParser() : nullptr;
    return row->versionText().mid(1) != (parser ? parser->productVersion() : QString());
}

QVariant DevList::data(const QModelIndex &index, int role) const
{
    RondelDev *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return row->name();
        if (column == VersionColumn)
            return row->versionText();
        return {};
    case Qt::TextAlignmentRole:
        if (column == NameColumn || column == VersionColumn)
            return int(Qt::AlignCenter);
        return {};
    case Qt::FontRole: {
        QFont font = QApplication::font();
        font.setWeight(column == VersionColumn && versionDiffers(row) ? QFont::Bold : QFont::Normal);
        font.setItalic(false);
        font.setStrikeOut(false);
        return font;
    }
    case Qt::ForegroundRole:
        if (column == NameColumn && row->status() == RondelDev::Failed)
            return QColor(Qt::red);
        if (column == VersionColumn && versionDiffers(row)) {
            rdk_JsonParser *parser = host ? host->getParser() : nullptr;
            // logData is a non-const signal and data() is const, hence the cast. The line goes out
            // each time this colour is asked for.
            emit const_cast<DevList *>(this)->logData(QStringLiteral("dev: %1  -  rdk: %2")
                    .arg(row->versionText().mid(1), parser ? parser->productVersion() : QString()));
            return QColor(QStringLiteral("#ff7707"));
        }
        return {};
    case Qt::DecorationRole:
        if (column == LockColumn) {
            const bool otherBelow = row->kind() != RondelDev::DanteKind && belowMinimumVersion(row);
            if (hasLock(row) || belowWithMcu(row) || otherBelow)
                return lockedIcon;
            return {};
        }
        if (column == CheckColumn)
            return row->isChecked() ? checkedIcon : uncheckedIcon;
        return {};
    default:
        return {};
    }
}

QVariant DevList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LockColumn:
    case CheckColumn:
        return QString();
    case NameColumn:
        return QStringLiteral("Device Name");
    case VersionColumn:
        return QStringLiteral("Version");
    case StatusColumn:
        return QStringLiteral("Status");
    case ProgressColumn:
        return QStringLiteral("Progress");
    default:
        return {};
    }
}

// Builds the two lines from step index, step progress and status. Before step 1 the upper line is
// the number, or Starting while this row runs at 0 percent. At step 2 a flashing row shows
// Flashing at 50 percent and Rebooting at 85; one that is not flashing shows the number 2 at 50
// and Rebooting at 98.
QStringList DevList::statusLines(RondelDev *row) const
{
    const int step = row->stepIndex();
    const int progress = row->stepProgress();
    QString upper;
    if (step < 1) {
        upper = progress == 0 && host && host->isRunningRow(row)
            ? QStringLiteral("Step:  Starting...")
            : QStringLiteral("Step:  %1").arg(step);
    } else if (row->status() == RondelDev::Flashing) {
        upper = progress == 100 ? QStringLiteral("Step:  Done...")
            : progress >= 80    ? QStringLiteral("Step:  Rebooting...")
                                : QStringLiteral("Step:  Flashing...");
    } else if (progress == 1) {
        upper = QStringLiteral("Step:  Transfering...");
    } else if (progress == 100) {
        upper = QStringLiteral("Step:  Done...");
    } else if (progress < 98) {
        upper = QStringLiteral("Step:  %1").arg(step);
    } else {
        upper = QStringLiteral("Step:  Rebooting...");
    }
    const QString lower = row->isChecked()
        ? QStringLiteral("Total:  %1 of %2").arg(step).arg(row->steps().size())
        : QStringLiteral("Total:  0 of 0");
    return { upper, lower };
}

// Tells the bar painter what to draw by the number of lines: two or one replace the bars, none
// lets them show. The version test comes first, so a Dante row that is also locked shows the
// version message.
QStringList DevList::progressMessage(RondelDev *row) const
{
    if (belowWithMcu(row))
        return { QStringLiteral("Device does not meet the version requirements"),
            QStringLiteral("for applying the selected update.") };
    if (hasLock(row))
        return { QStringLiteral("Device has an active lock...  Updates cannot be applied.") };
    if ((row->kind() == RondelDev::Aes67Kind || row->kind() == RondelDev::ControlKind)
        && belowMinimumVersion(row))
        return { QStringLiteral("Device version incompatible with update utility.") };
    return {};
}

RowDelegate::RowDelegate(QObject *parent)
    : StyledCellDelegate(parent)
{
}

// Looked up afresh at each paint, since a rebuild deletes the old rows. Without a model, or past
// the last row, the result is null and nothing is painted.
RondelDev *RowDelegate::rowOf(const QModelIndex &index) const
{
    return list ? list->devices().value(index.row()) : nullptr;
}

void ProgressLabelDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RondelDev *row = rowOf(index);
    if (!row)
        return;
    const QStringList lines = list->statusLines(row);
    const QRect r = option.rect;
    // In a cell 40 high each half is 20, so the labels are 17 high and start 3 and 20 below the
    // top.
    const QSize size(r.width() - 3, r.height() / 2 - 3);
    const QPoint at[2] = { r.topLeft() + QPoint(3, 3), QPoint(r.left() + 3, r.top() + r.height() / 2) };
    for (int i = 0; i < 2; ++i) {
        QLabel label(lines.at(i));
        label.setStyleSheet(style());
        label.resize(size);
        renderCell(label, painter, at[i]);
    }
}

void ProgressBarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RondelDev *row = rowOf(index);
    if (!row)
        return;
    const QRect r = option.rect;
    const QStringList message = list->progressMessage(row);
    if (message.size() == 2) {
        for (int i = 0; i < 2; ++i) {
            QLabel label(message.at(i));
            label.setStyleSheet(style());
            label.resize(r.width() - 3, r.height() / 2);
            renderCell(label, painter,
                i == 0 ? r.topLeft() + QPoint(5, 0) : QPoint(r.left() + 5, r.top() + r.height() / 2));
        }
        return;
    }
    if (message.size() == 1) {
        QLabel label(message.first());
        label.setStyleSheet(style());
        label.resize(qMax(1, r.width() - 5), qMax(1, r.height() - 7));
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        renderCell(label, painter, r.topLeft() + QPoint(5, 7));
        return;
    }
    const int values[2] = { row->stepProgress(), row->progress() };
    const QPoint at[2] = { r.topLeft() + QPoint(3, 3), QPoint(r.left() + 3, r.top() + r.height() / 2) };
    for (int i = 0; i < 2; ++i) {
        QProgressBar bar;
        bar.setStyleSheet(style());
        bar.setValue(values[i]);
        bar.resize(r.width() - 3, r.height() / 2 - 3);
        renderCell(bar, painter, at[i]);
    }
}

} // namespace Rondel
