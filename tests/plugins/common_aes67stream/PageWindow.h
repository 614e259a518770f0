#pragma once

#include "AES67Device.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67TxStreamTreeView.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "TavroPlugin.h"

#include <QFrame>
#include <QVBoxLayout>

// The least window around the AES67 page: it hands the page the status datagrams and fills
// the transmit stream tree from the record, as a panel window does.
class PageWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PageWindow(TavroPlugin *plugin)
        : m_plugin(plugin)
    {
        auto *layout = new QVBoxLayout(this);
        holder = new QFrame(this);
        page = new OxlenAES67_Page(holder, plugin, this);
        layout->addWidget(holder);
        layout->addWidget(page);
        resize(808, 564);
    }

    void recvAES67Status(QString dev_name, QByteArray datagram)
    {
        page->updateStatus(dev_name, datagram);
    }

    // One top-level row per stream of the record, one child per channel slot.
    void fillTree(int streams)
    {
        OxlenAES67TxStreamTreeModel *model = page->txStreamModel();
        model->removeRows(0, model->rowCount());
        auto *dev = static_cast<AES67Device *>(m_plugin->device());
        model->insertRows(0, streams);
        for (int i = 0; i < streams; ++i) {
            const QModelIndex row = model->index(i, 0);
            model->setData(row, QVariant::fromValue<taDevice *>(dev));
            const OxlenAes67TxStream *s = dev->oxlenDevData()->txStreams()->at(i);
            const int channels = s ? s->numChannels() : 0;
            if (channels > 0)
                model->insertRows(0, channels, row);
            for (int j = 0; j < channels; ++j)
                model->setData(model->index(j, 0, row), QVariant::fromValue<taDevice *>(dev));
        }
        page->txTreeView()->expandAll();
    }

    QFrame *holder;
    OxlenAES67_Page *page;

private:
    TavroPlugin *m_plugin;
};
