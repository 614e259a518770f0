#pragma once

#include "ChStrip.h"

#include <QByteArray>
#include <QList>
#include <QObject>

namespace DspForms {

// The strips of a form or dialog, index 0 first, and what every holder of strips does with
// them: indexes outside the set are ignored.
template <typename Strip> class StripSet
{
public:
    const QList<Strip *> &list() const { return m_strips; }
    int size() const { return m_strips.size(); }
    Strip *at(int index) const
    {
        return index >= 0 && index < m_strips.size() ? m_strips.at(index) : nullptr;
    }
    void append(Strip *strip) { m_strips.append(strip); }

    // The first index of the sender in the set, or -1 when it is none of its strips.
    int indexOf(QObject *sender) const
    {
        Strip *s = qobject_cast<Strip *>(sender);
        return s ? m_strips.indexOf(s) : -1;
    }
    void setLabel(int index, const QString &text) const
    {
        if (Strip *s = at(index))
            s->setLabel(text);
    }
    void setEnabled(int index, bool on) const
    {
        if (Strip *s = at(index))
            s->onEnable(on);
    }
    void show(const ChannelEdit &edit) const
    {
        if (Strip *s = at(edit.first))
            s->onChanged(edit.second);
    }
    // Strip i's level from byte first + i, a signed dB value; bytes past the end leave it.
    void feedLevels(const QByteArray &bytes, int first) const
    {
        const QList<Strip *> strips = m_strips;
        for (int i = 0; i < strips.size() && first + i < bytes.size(); ++i)
            strips.at(i)->onLevelChange(qint8(bytes.at(first + i)));
    }
    // Deletes the strips, cut from the owner first so none reports into a half-deleted owner.
    void destroy(QObject *owner)
    {
        while (!m_strips.isEmpty()) {
            Strip *s = m_strips.takeFirst();
            QObject::disconnect(s, nullptr, owner, nullptr);
            QObject::disconnect(owner, nullptr, s, nullptr);
            delete s;
        }
    }

private:
    QList<Strip *> m_strips;
};

} // namespace DspForms
