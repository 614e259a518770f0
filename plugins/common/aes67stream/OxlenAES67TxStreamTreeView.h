#pragma once

#include <QTreeView>

// The AES67 page's tree of the device's own transmit streams.
class OxlenAES67TxStreamTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit OxlenAES67TxStreamTreeView(QWidget *parent = nullptr);
};
