#pragma once

#include <QTreeView>

// Double-click reporting shared by the device trees; the base class never sees the double
// click, so it neither expands nor collapses.
class DevTreeViewBase : public QTreeView
{
    Q_OBJECT
public:
    explicit DevTreeViewBase(QWidget *parent = nullptr);

signals:
    void itemDblClick(QString name);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
