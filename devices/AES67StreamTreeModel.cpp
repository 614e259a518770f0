/*
 * Presents multicast streams as top rows and their channels below them, with text, font and
 * colour. The colour combines the stream's presence with what the device of the open plug-in
 * reports, so it depends on state outside this model.
 */
#include "AES67StreamTreeModel.h"

#include "AES67Device.h"
#include "AES67Stream.h"
#include "AES67StreamTreeItem.h"
#include "DevTreeHost.h"

#include <QColor>
#include <QFont>
#include <QJsonArray>

namespace {

void colourByStatus(QColor &colour, int status)
{
    switch (status) {
    case 0:
        colour = Qt::green;
        break;
    case 1:
        colour = Qt::red;
        break;
    case 2:
        colour = Qt::yellow;
        break;
    // 3 is also what AES67Device::streamStatus returns when it has no answer.
    case 3:
        colour = Qt::black;
        break;
    // Other values, negative ones included, leave the colour as it was.
    default:
        break;
    }
}

} // namespace

AES67StreamTreeModel::AES67StreamTreeModel(QObject *source, QObject *parent)
    : DevTreeModelBase(source, new AES67StreamTreeItem(source, nullptr),
        taDevice::DEV_TYPE_AES67_STREAM, QStringLiteral("AES67 Multicast Streams"), parent)
{ }

AES67StreamTreeItem *AES67StreamTreeModel::getItem(const QModelIndex &index) const
{
    return static_cast<AES67StreamTreeItem *>(getItemBase(index));
}

QColor AES67StreamTreeModel::streamColour(const AES67Stream *stream) const
{
    if (!stream->isPresent())
        return Qt::red;
    QColor colour = Qt::white;
    const taDevice *open = host() ? host()->openPluginDevice() : nullptr;
    // The open plug-in's record may come from another build of these classes: go by the type.
    if (!open || open->devType() != taDevice::DEV_TYPE_AES67)
        return colour;
    const auto *device = static_cast<const AES67Device *>(open);
    const QString name = stream->name();
    // In this family the position in rxUris is the stream index: if entry 1 contains the name and
    // streamStatus(1) is 0, the row turns green. With several matches the last recognised status
    // wins.
    if (device->productFamily() == 1) {
        const QJsonArray uris = device->rxUris();
        for (int i = 0; i < uris.size(); ++i) {
            if (uris.at(i).toString().contains(name))
                colourByStatus(colour, device->streamStatus(i));
        }
    } else if (device->productFamily() == 0) {
        const QVector<AESDevStreamConfig> rx = device->configSection3().streams();
        for (const AESDevStreamConfig &s : rx) {
            // A stream bearing the device's own name stays white.
            if (s.name == name && device->name() != name)
                colourByStatus(colour, device->streamStatus(0));
        }
    }
    return colour;
}

QVariant AES67StreamTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || sourceIsEmpty())
        return {};
    const AES67StreamTreeItem *item = getItem(index);
    // Answered before the record is looked up, so rows without a stream show it too.
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Drag channels from stream and drop on RX list");
    const AES67Stream *stream = item->record();
    if (!stream)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        if (isTopLevel(item))
            return stream->name();
        // Child numbers count from 0 and the fallback text from 1: with two names known, child 2
        // reads "TX Channel: 3".
        const int n = item->childNumber();
        const QStringList names = stream->channelNames();
        if (n >= 0 && n < names.size())
            return names.at(n);
        return QStringLiteral("TX Channel: %1").arg(n + 1);
    }
    case Qt::FontRole:
        return rowFont(stream, false);
    case Qt::ForegroundRole:
        return streamColour(stream);
    default:
        return {};
    }
}
