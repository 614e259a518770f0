#pragma once

#include "DevTreeViewBase.h"

class DevTreeView : public DevTreeViewBase
{
    Q_OBJECT
public:
    explicit DevTreeView(QWidget *parent = nullptr);

    // The drag document for the current selection; empty when nothing is selected.
    QByteArray dragDocument() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
