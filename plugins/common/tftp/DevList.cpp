/*
 * Keeps an update dialog's devices in a map sorted by name and serves them to a table view. A row
 * number is a position in the map's key order, and devices() lists the objects in that same order,
 * so the progress delegate can index its list by row. The model owns the UpdateDev objects and
 * deletes them when they are replaced or when it goes.
 */
#include "DevList.h"

#include <QColor>
#include <iterator>

#include "UpdateDev.h"

// A free function outside any namespace, as Q_INIT_RESOURCE requires; without the call the linker
// may drop a static library's resources.
static void initTftpResources()
{
    // The icon lives in this static library's own resource file.
    Q_INIT_RESOURCE(tftp);
}

DevList::DevList(QObject *parent)
    : QAbstractListModel(parent)
{
    initTftpResources();
    m_checked = QIcon(QStringLiteral(":/images/checked_white.png"));
}

DevList::~DevList()
{
    qDeleteAll(m_devices);
}

void DevList::addDevice(const QString &name)
{
    beginResetModel();
    // Adding a name again replaces its device, so pointers fetched earlier for that name end here.
    // For a new name value() gives null, which delete accepts.
    delete m_devices.value(name);
    m_devices.insert(name, new UpdateDev);
    endResetModel();
}

UpdateDev *DevList::device(const QString &name) const
{
    return m_devices.value(name);
}

QList<UpdateDev *> DevList::devices() const
{
    return m_devices.values();
}

int DevList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_devices.size();
}

int DevList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant DevList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size())
        return {};
    if (index.column() == 0 && role == Qt::DecorationRole)
        return m_checked;
    if (index.column() == 1) {
        // QMap has no access by position, so the row is reached by stepping from the first key.
        const auto it = std::next(m_devices.constBegin(), index.row());
        if (role == Qt::DisplayRole)
            return it.key();
        if (role == Qt::ForegroundRole && it.value()->status() == UpdateDev::Failed)
            return QColor(Qt::red);
    }
    return {};
}

QVariant DevList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Device Name");
    case 2:
        return QStringLiteral("Progress");
    default:
        return {};
    }
}

void DevList::resetProgressValues()
{
    for (UpdateDev *dev : qAsConst(m_devices)) {
        if (dev->total() > 0)
            dev->setBlockProgress(-1);
        else
            dev->setProgress(-1);
    }
}
