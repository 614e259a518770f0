#pragma once

#include <QTreeView>

class AES67StreamTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit AES67StreamTreeView(QWidget *parent = nullptr);

    // The drag document for the current selection; empty when nothing is selected.
    QByteArray dragDocument() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
