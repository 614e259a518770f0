#pragma once

#include "DevTreeViewBase.h"

// Reports double clicks; starts no drag and does no drag-selection.
class AES67DevTreeView : public DevTreeViewBase
{
    Q_OBJECT
public:
    explicit AES67DevTreeView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
