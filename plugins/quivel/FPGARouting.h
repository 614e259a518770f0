#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

class QMainWindow;
class QPushButton;

// The 32 x 32 crosspoint grid: row r is output r + 1, column c input c + 1; a checked cell is
// the row's routed input.

class FPGARouteItem : public QStandardItem
{
public:
    using QStandardItem::QStandardItem;
};

class FPGARouteModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit FPGARouteModel(QObject *parent = nullptr);

    // Cells are found by row and column alone; the index carries no pointer.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStandardItem *itemAt(const QModelIndex &index) const;
    void createLedPixmaps();

    // The headers and the one-to-one routing.
    void fill(int size = 32);
    // Row gets the column checked and every other cell unchecked; column outside the table
    // leaves the row without a route.
    void setRowRoute(int row, int column);
    void clearRoutes();
    bool isRouted(int row, int column) const;
    // The first checked column of the row, -1 for none.
    int routedColumn(int row) const;
    bool hasLedImage() const { return !m_led.isNull(); }
    bool isShaded(int row, int column) const;

private:
    void setChecked(int row, int column, bool on);

    QMainWindow *m_window;
    QPixmap m_led;
};

class FPGARoutingView : public QTableView
{
    Q_OBJECT

public:
    explicit FPGARoutingView(QWidget *parent = nullptr);

    QPushButton *resetButton() const { return m_reset; }

signals:
    void route(int row, int column);
    void routeReset();

public slots:
    void handleResetButton();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FPGARouteModel *routeModel() const;
    void setShading(const QModelIndex &hovered);

    QPushButton *m_reset;
};

class FPGARouteHorizontalHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit FPGARouteHorizontalHeaderView(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class FPGARouteVerticalHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit FPGARouteVerticalHeaderView(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
