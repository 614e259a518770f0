/*
 * Keeps the rows of the preset loader's device table and paints its progress column. A rebuild
 * filters the host's device records by the product name the window gives and makes one owned row
 * object per device name. The window changes the fields of those objects directly and announces it
 * through rowChanged. The delegate reads the same objects instead of going through data(), and
 * shares progressText with it for the refusal and lock texts.
 */
#include "PresloDevList.h"

#include "TavroPluginFactory.h"
#include "taDevices.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <memory>

PresloDev::PresloDev(taDevice *device) : QObject(nullptr), device(device) { }

namespace Preslo {

DevList::DevList(QObject *parent, ProductSource *window)
    : QAbstractListModel(parent), m_window(window),
      m_checked(QStringLiteral(":/images/checked_white.png")),
      m_unchecked(QStringLiteral(":/images/unchecked_white.png"))
{
}

// The map holds plain pointers, so its rows must be deleted by hand.
DevList::~DevList() { qDeleteAll(m_rows); }

int DevList::rowCount(const QModelIndex &parent) const
{
    // Rows may still be in the map when the product name has been cleared; the view is told there
    // are none.
    if (parent.isValid() || !m_devices || m_window->getProductName().isEmpty())
        return 0;
    return m_rows.size();
}

int DevList::columnCount(const QModelIndex &) const { return 4; }

PresloDev *DevList::rowDev(int row) const
{
    // Row numbers follow the map's key order, so devices appear sorted by name: with keys A, B and
    // C, row 1 is B.
    return row >= 0 && row < m_rows.size() ? (m_rows.begin() + row).value() : nullptr;
}

QVariant DevList::data(const QModelIndex &index, int role) const
{
    PresloDev *row = m_devices ? rowDev(index.row()) : nullptr;
    // The device pointer turns null when the host deletes its record, so such a row stays blank
    // until the next rebuild.
    if (!row || !row->device)
        return QVariant();
    const taDevice *d = row->device;
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole && d->devType() == taDevice::DEV_TYPE_DANTE && d->paramLock())
            return QIcon(QStringLiteral(":/images/locked.png"));
        break;
    case 1:
        if (role == Qt::DecorationRole)
            return row->checked ? m_checked : m_unchecked;
        break;
    case 2:
        if (role == Qt::DisplayRole)
            return d->name();
        if (role == Qt::ForegroundRole && row->status == 3)
            return QColor(Qt::red);
        break;
    case 3:
        // What the progress cell paints, for screen readers.
        if (role == Qt::AccessibleTextRole)
            return progressText(row);
        break;
    default:
        break;
    }
    return QVariant();
}

QString DevList::progressText(const PresloDev *row)
{
    // A refusal outranks the lock, and both outrank the number.
    if (row->presetUnsupported)
        return row->refusal.isEmpty() ? QStringLiteral("Old preset file not supported by device.") : row->refusal;
    if (row->device && row->device->paramLock())
        return QStringLiteral("Device Parameter Lock Active...  Cannot apply presets");
    return QString::number(row->progress);
}

QVariant DevList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
    case 1:
        return QString();
    case 2:
        return QStringLiteral("Device Name");
    case 3:
        return QStringLiteral("Progress");
    default:
        return QVariant();
    }
}

bool DevList::takes(const taDevice *d, const QString &product)
{
    if (!d || !d->isPresent() || !d->pluginFactory())
        return false;
    const TavroPluginFactory *f = d->pluginFactory();
    switch (d->devType()) {
    case taDevice::DEV_TYPE_DANTE:
        // The partner firm's devices are known by their model name, not the factory's ids.
        if (f->manufacturerId() == QLatin1String("Kalvoret"))
            return d->model() == product;
        return f->modelIds().contains(product);
    case taDevice::DEV_TYPE_AES67:
    case taDevice::DEV_TYPE_CTRL:
        return f->modelIds().contains(product);
    default:
        return false;
    }
}

void DevList::handleDevicesChanged()
{
    beginResetModel();
    // Ticks, status and progress go with the old rows, and pointers obtained earlier from rowDev
    // or rowDevs dangle from here on.
    qDeleteAll(m_rows);
    m_rows.clear();
    if (m_devices) {
        const QString product = m_window->getProductName();
        for (taDevice *d : m_devices->devices()) {
            if (!takes(d, product))
                continue;
            // When two records share a name the later one wins; inserting over the earlier row
            // without deleting it would leak it.
            delete m_rows.take(d->name());
            m_rows.insert(d->name(), new PresloDev(d));
        }
    }
    endResetModel();
}

void DevList::handleRowClick(QModelIndex idx)
{
    beginResetModel();
    if (PresloDev *row = m_devices ? rowDev(idx.row()) : nullptr) {
        // A locked device cannot be ticked, and clicking it also removes a tick set before the
        // lock.
        if (row->device && row->device->paramLock())
            row->checked = false;
        else
            row->checked = !row->checked;
    }
    endResetModel();
    // Called after the toggle, because the window works out its Start button from the ticks.
    m_window->handleRowClick(idx);
}

void DevList::resetProgressValues()
{
    for (PresloDev *row : qAsConst(m_rows)) {
        row->progress = -1;
        row->checked = false;
    }
    // Without rows the last index would be row -1, which is not valid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, 3));
}

void DevList::rowChanged(PresloDev *row)
{
    // Compares pointers without following them, so a row no longer in the map gives -1 and no
    // signal.
    const int r = m_rows.values().indexOf(row);
    if (r >= 0)
        emit dataChanged(index(r, 0), index(r, 3));
}

// ---------------------------------------------------------------------------------------------

ProgressBarDelegate::ProgressBarDelegate(QObject *parent)
    : StyledCellDelegate(parent)
{
}

void ProgressBarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 3) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row number is used directly on the table, so the view must show that model without
    // sorting or filtering in between.
    PresloDev *row = m_table ? m_table->rowDev(index.row()) : nullptr;
    if (!row)
        return;
    std::unique_ptr<QWidget> w;
    if (row->presetUnsupported || (row->device && row->device->paramLock())) {
        w = std::make_unique<QLabel>(DevList::progressText(row));
    } else {
        auto bar = std::make_unique<QProgressBar>();
        bar->setRange(0, 100);
        // QProgressBar ignores a value outside its range, so the -1 left by resetProgressValues
        // shows an empty bar without a percentage.
        bar->setValue(row->progress);
        w = std::move(bar);
    }
    // The cell's own colours under the window's style, so the text keeps its contrast.
    w->setPalette(option.palette);
    w->setStyleSheet(style());
    // Narrowed and shifted by the same 5 pixels: a cell 200 wide at x 250 is drawn 195 wide from
    // 255, still ending at 450.
    w->resize(option.rect.width() - 5, option.rect.height());
    renderCell(*w, painter, option.rect.topLeft() + QPoint(5, 0));
}

} // namespace Preslo
