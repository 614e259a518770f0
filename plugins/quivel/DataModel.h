#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "MultiChannelReply.h"

namespace Quivel {

constexpr int outputCount = 32;

using MultiChannel::Entry;

// The unit's output parameters as last read from or sent to it; vector n - 1 points at
// output n. The route reply waits in routeString until the grid shows it.
class DataModel : public QObject
{
    Q_OBJECT

public:
    DataModel();

    Entry identify;
    Entry outputMute[outputCount];
    Entry outputInvert[outputCount];
    Entry outputGain[outputCount];

    QVector<Entry *> mutes;
    QVector<Entry *> inverts;
    QVector<Entry *> gains;

    bool routesChanged = false;
    QString routeString;
};

} // namespace Quivel
