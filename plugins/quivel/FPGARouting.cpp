/*
 * Shows a grid of outputs against inputs in which a lamp marks the input that feeds an output. The
 * model keeps the routes as check states of its items, with rows for outputs and columns for
 * inputs, and answers the view with a lamp pixmap or a shading brush. A click changes the model
 * first and then emits a signal, while hovering only writes shading flags. Two header classes draw
 * the labels around the grid. Lamps appear only after both fill and createLedPixmaps have run.
 */
#include "FPGARouting.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QStyleOptionHeader>

#include <memory>

#include "VmLED.h"

namespace {

// The lamp's rectangle and the label offsets further down are fixed pixel values chosen within
// this size, so they have to change with it.
constexpr int cellSize = 20;
constexpr int headerBand = 50;
// The item stores a plain 0 or 1 under this role, not a brush; data() turns the 1 into the brush
// that the view asks for.
constexpr int shadedRole = Qt::BackgroundRole;

// The section drawn by the style with an empty label; the label is drawn by the caller.
void paintHeaderFrame(const QHeaderView *header, QPainter *painter, const QRect &rect, int logical)
{
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.text = QString();
    if (header->isEnabled())
        opt.state |= QStyle::State_Enabled;
    if (header->window()->isActiveWindow())
        opt.state |= QStyle::State_Active;
    // Has to follow initFrom, which sets the rectangle to that of the whole header.
    opt.rect = rect;
    opt.section = logical;
    opt.iconAlignment = Qt::AlignVCenter;
    const int visual = header->visualIndex(logical);
    // Tested first, since a lone section also has visual index 0 and would otherwise be drawn as
    // the beginning of a row.
    if (header->count() == 1)
        opt.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == 0)
        opt.position = QStyleOptionHeader::Beginning;
    else if (visual == header->count() - 1)
        opt.position = QStyleOptionHeader::End;
    else
        opt.position = QStyleOptionHeader::Middle;
    // The style may leave its clip behind; the label is drawn on a clean state.
    painter->save();
    header->style()->drawControl(QStyle::CE_Header, &opt, painter, header);
    painter->restore();
}

// The labels in a small font, so that " OUT 32 " and " IN 32 " fit the 50-pixel bands.
void useLabelFont(QHeaderView *header)
{
    QFont f = header->font();
    f.setPointSize(7);
    header->setFont(f);
    // The style's default minimum can be larger than a 20-pixel cell.
    header->setMinimumSectionSize(cellSize);
}

QString headerLabel(const QHeaderView *header, int logical)
{
    return header->model()
        ? header->model()->headerData(logical, header->orientation(), Qt::DisplayRole).toString()
        : QString();
}

} // namespace

// ---- model ----

FPGARouteModel::FPGARouteModel(QObject *parent)
    : QStandardItemModel(parent)
    , m_window(qobject_cast<QMainWindow *>(parent))
{ }

// The table is flat, so the parent is ignored. The index carries no internal pointer, which the
// base class needs to find an item; code here therefore goes through itemAt, by row and column.
QModelIndex FPGARouteModel::index(int row, int column, const QModelIndex &) const
{
    if (row < 0 || column < 0 || row >= QStandardItemModel::rowCount()
        || column >= QStandardItemModel::columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex FPGARouteModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int FPGARouteModel::rowCount(const QModelIndex &) const
{
    return QStandardItemModel::rowCount();
}

int FPGARouteModel::columnCount(const QModelIndex &) const
{
    return QStandardItemModel::columnCount();
}

QStandardItem *FPGARouteModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return item(index.row(), index.column());
}

// Only the decoration and background roles get an answer. The check state is not passed on, so the
// delegate draws the lamp and no check box.
QVariant FPGARouteModel::data(const QModelIndex &index, int role) const
{
    QStandardItem *cell = itemAt(index);
    if (!cell)
        return QVariant();
    if (role == Qt::DecorationRole) {
        if (cell->checkState() == Qt::Checked && !m_led.isNull())
            return m_led;
        return QVariant();
    }
    if (role == Qt::BackgroundRole) {
        const QVariant flag = cell->data(shadedRole);
        if (flag.isValid() && flag.toInt() == 1)
            return QBrush(QColor(85, 87, 89, 230));
        return QVariant();
    }
    return QVariant();
}

// Stores nothing but the shading flag. Routes change through setChecked and its callers, and roles
// other than background and edit are refused.
bool FPGARouteModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::BackgroundRole) {
        QStandardItem *cell = itemAt(index);
        if (!cell)
            return false;
        cell->setData(value, shadedRole);
        return true;
    }
    // An editor's text changes no route.
    return role == Qt::EditRole;
}

QVariant FPGARouteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    QStandardItem *h = orientation == Qt::Horizontal ? horizontalHeaderItem(section)
                                                     : verticalHeaderItem(section);
    return h ? h->data(Qt::EditRole) : QVariant();
}

Qt::ItemFlags FPGARouteModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

// Discards the old contents and starts with output n on input n: fill(32) checks the 32 diagonal
// cells. The model owns the items once they are set.
void FPGARouteModel::fill(int size)
{
    clear();
    setRowCount(size);
    setColumnCount(size);
    for (int c = 0; c < size; ++c) {
        auto *h = new FPGARouteItem;
        h->setData(QStringLiteral(" IN %1 ").arg(c + 1), Qt::EditRole);
        setHorizontalHeaderItem(c, h);
    }
    for (int r = 0; r < size; ++r) {
        auto *h = new FPGARouteItem;
        h->setData(QStringLiteral(" OUT %1 ").arg(r + 1), Qt::EditRole);
        setVerticalHeaderItem(r, h);
    }
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            auto *cell = new FPGARouteItem;
            cell->setCheckState(r == c ? Qt::Checked : Qt::Unchecked);
            setItem(r, c, cell);
        }
}

void FPGARouteModel::setChecked(int row, int column, bool on)
{
    QStandardItem *cell = item(row, column);
    if (!cell)
        return;
    cell->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    const QModelIndex at = index(row, column);
    // Sent for unchanged cells too, so setRowRoute on a 32-column row announces all 32.
    emit dataChanged(at, at);
}

// Keeps the rule that an output has at most one input: setRowRoute(2, 5) leaves OUT 3 on IN 6
// alone. A column of -1 matches no cell and clears the row, while one input may feed several
// outputs.
void FPGARouteModel::setRowRoute(int row, int column)
{
    for (int c = 0; c < columnCount(); ++c)
        setChecked(row, c, c == column);
}

void FPGARouteModel::clearRoutes()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            setChecked(r, c, false);
}

bool FPGARouteModel::isRouted(int row, int column) const
{
    QStandardItem *cell = item(row, column);
    return cell && cell->checkState() != Qt::Unchecked;
}

// Gives the leftmost routed column, or -1 for a row without a route.
int FPGARouteModel::routedColumn(int row) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (isRouted(row, c))
            return c;
    return -1;
}

bool FPGARouteModel::isShaded(int row, int column) const
{
    return data(index(row, column), Qt::BackgroundRole).isValid();
}

// Records a temporary lamp widget as a picture and replays it, scaled, into a transparent pixmap
// of one cell. No dataChanged follows, so visible cells change at their next repaint.
void FPGARouteModel::createLedPixmaps()
{
    m_led = QPixmap();
    auto led = std::make_unique<VmLED>();
    // The lamp has no parent to inherit a style sheet from.
    led->setStyleSheet(m_window ? m_window->styleSheet() : QString());
    led->setDiameter(2.0);
    led->setState(true);
    led->setColor(QColor(QStringLiteral("green")));
    led->resize(led->sizeHint());
    QPicture picture;
    {
        // The inner scope ends the painter, and with it the recording, before the picture is read.
        QPainter p(&picture);
        // The lamp alone: no window background around it.
        led->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QPixmap pix(cellSize, cellSize);
    pix.fill(Qt::transparent);
    {
        QPainter p(&pix);
        const QRect target(2, 5, 10, 10);
        const QRect source = picture.boundingRect().isValid() ? picture.boundingRect()
                                                              : QRect(QPoint(0, 0), led->size());
        // The calls apply to a point in reverse order: subtract the source corner, scale, then
        // move to the target. With a source of 20 by 20 at (4, 4), the point (14, 14) becomes (10,
        // 10), then (5, 5), then (7, 10).
        p.translate(target.topLeft());
        p.scale(double(target.width()) / qMax(1, source.width()),
            double(target.height()) / qMax(1, source.height()));
        p.translate(-source.topLeft());
        picture.play(&p);
    }
    m_led = pix;
}

// ---- view ----

FPGARoutingView::FPGARoutingView(QWidget *parent)
    : QTableView(parent)
    , m_reset(new QPushButton(QStringLiteral("Reset"), this))
{
    // The corner is as big as the header bands; its text needs all of it.
    m_reset->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    connect(m_reset, &QPushButton::clicked, this, &FPGARoutingView::handleResetButton);
}

FPGARouteModel *FPGARoutingView::routeModel() const
{
    return qobject_cast<FPGARouteModel *>(model());
}

// Restores the diagonal and emits routeReset once, with no route signal for the single rows.
void FPGARoutingView::handleResetButton()
{
    if (FPGARouteModel *m = routeModel())
        for (int r = 0; r < m->rowCount(); ++r)
            m->setRowRoute(r, r);
    emit routeReset();
}

// The model is updated before the signal, so a receiver that reads it finds the new route.
// Clicking a routed cell sends the route again and does not remove it.
void FPGARoutingView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->pos());
    FPGARouteModel *m = routeModel();
    if (at.isValid() && m) {
        m->setRowRoute(at.row(), at.column());
        emit route(at.row(), at.column());
    }
    QTableView::mousePressEvent(event);
}

// Shades the way from the hovered cell to both headers: at row 2, column 3 these are columns 0 to
// 2 of row 2 and rows 0 to 1 of column 3. The other cells get 0, which wipes the previous shading;
// an invalid index clears the whole grid.
void FPGARoutingView::setShading(const QModelIndex &hovered)
{
    FPGARouteModel *m = routeModel();
    if (!m)
        return;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const bool shade = hovered.isValid()
                && ((r == hovered.row() && c < hovered.column())
                    || (r < hovered.row() && c == hovered.column()));
            const QModelIndex cell = m->index(r, c);
            m->setData(cell, shade ? 1 : 0, Qt::BackgroundRole);
            emit m->dataChanged(cell, cell);
        }
}

// Without mouse tracking, Qt delivers moves only while a button is held.
void FPGARoutingView::mouseMoveEvent(QMouseEvent *event)
{
    setShading(indexAt(event->pos()));
    QTableView::mouseMoveEvent(event);
}

void FPGARoutingView::leaveEvent(QEvent *event)
{
    setShading(QModelIndex());
    QWidget::leaveEvent(event);
}

// Columns that have lost their 20-pixel width are set back after painting; the repaint this causes
// finds them correct.
void FPGARoutingView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    for (int c = 0; model() && c < model()->columnCount(); ++c)
        if (columnWidth(c) != cellSize)
            setColumnWidth(c, cellSize);
    // Placed on the view, not on its viewport, over the corner between the two headers.
    m_reset->setGeometry(rect().x(), rect().y(), verticalHeader()->width() + 1,
        horizontalHeader()->height() + 1);
    m_reset->show();
}

// This class sets row heights only here, whereas paintEvent corrects the column widths as well.
void FPGARoutingView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    for (int c = 0; model() && c < model()->columnCount(); ++c)
        setColumnWidth(c, cellSize);
    for (int r = 0; model() && r < model()->rowCount(); ++r)
        setRowHeight(r, cellSize);
}

// ---- headers ----

FPGARouteHorizontalHeaderView::FPGARouteHorizontalHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    useLabelFont(this);
}

QSize FPGARouteHorizontalHeaderView::sizeHint() const
{
    return QSize(cellSize, headerBand);
}

// The label is turned to read upwards. For a section at x 40, 20 wide and 50 high, the text starts
// at (54, 44) and climbs from there.
void FPGARouteHorizontalHeaderView::paintSection(
    QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QPointF origin = painter->brushOrigin();
    paintHeaderFrame(this, painter, rect, logicalIndex);
    const QString label = headerLabel(this, logicalIndex);
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->translate(rect.x() + rect.width() - 6, rect.y() + rect.height() - 6);
    painter->rotate(270);
    painter->drawText(0, 0, label);
    painter->restore();
    painter->setBrushOrigin(origin);
}

FPGARouteVerticalHeaderView::FPGARouteVerticalHeaderView(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
    useLabelFont(this);
}

QSize FPGARouteVerticalHeaderView::sizeHint() const
{
    return QSize(headerBand, cellSize);
}

// The offset of 15 is the text's baseline: a row starting at y 40 has it at 55, five pixels above
// the row's end.
void FPGARouteVerticalHeaderView::paintSection(
    QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QPointF origin = painter->brushOrigin();
    paintHeaderFrame(this, painter, rect, logicalIndex);
    const QString label = headerLabel(this, logicalIndex);
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->translate(rect.x() + 3, rect.y() + 15);
    painter->drawText(0, 0, label);
    painter->restore();
    painter->setBrushOrigin(origin);
}
