#pragma once

#include "DevTreeModelBase.h"

// A flat tree of device records (AES67 devices, control devices): name, font and colour by
// presence and plug-in, and the compromised-communications tip for absent devices.
class PlainDevTreeModel : public DevTreeModelBase
{
    Q_OBJECT
public:
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString compromisedToolTip();

protected:
    using DevTreeModelBase::DevTreeModelBase;
};
