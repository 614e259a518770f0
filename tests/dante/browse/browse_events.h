// What the network model reports, as text the tests compare.
#ifndef TESTS_DANTE_BROWSE_EVENTS_H
#define TESTS_DANTE_BROWSE_EVENTS_H

#include <QStringList>

#include "dante/db_browse_network.h"

namespace browsetest {

// SDP nodes are named by their key, or by their session name with byName.
inline QString nodeText(const db_browse_node_t *node, bool byName = false)
{
    switch (node->kind) {
    case DB_NODE_DEVICE:
        return "device " + QString(static_cast<db_browse_device_t *>(node->node)->name);
    case DB_NODE_CHANNEL: {
        auto *c = static_cast<db_browse_channel_t *>(node->node);
        return QString("channel %1 %2").arg(c->id).arg(c->name);
    }
    case DB_NODE_LABEL:
        return "label " + QString(static_cast<db_browse_label_t *>(node->node)->name);
    default: {
        auto *s = static_cast<db_browse_sdp_t *>(node->node);
        return "sdp " + QString(byName ? dante_sdp_get_description(s->sdp)->name : s->key);
    }
    }
}

inline QString changeText(uint32_t change)
{
    static const char *what[] = {"added", "changed", "removed"};
    return change < 3 ? what[change] : "?";
}

} // namespace browsetest

#endif
