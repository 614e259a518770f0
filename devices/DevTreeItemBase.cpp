/*
 * Keeps tree rows as nested items: a node fills its child list through the subclass's makeChild(),
 * finds its own row in its parent's list, and deletes its children when it goes.
 */
#include "DevTreeItemBase.h"

#include "taDevice.h"

DevTreeItemBase::DevTreeItemBase(QObject *source, QObject *parent)
    : QObject(parent)
    , m_parentItem(qobject_cast<DevTreeItemBase *>(parent))
    , m_source(source)
{ }

DevTreeItemBase::~DevTreeItemBase()
{
    // The children go here, before the QObject base destructor runs, so one that is also a QObject
    // child has already left that list and isn't deleted twice.
    qDeleteAll(m_children);
}

DevTreeItemBase *DevTreeItemBase::childItem(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int DevTreeItemBase::childNumber() const
{
    if (!m_parentItem)
        return 0;
    // Rows are asked for far more often than they move; check the last answer first.
    const QList<DevTreeItemBase *> &siblings = m_parentItem->m_children;
    if (m_rowHint >= 0 && m_rowHint < siblings.size() && siblings.at(m_rowHint) == this)
        return m_rowHint;
    m_rowHint = siblings.indexOf(const_cast<DevTreeItemBase *>(this));
    return m_rowHint;
}

bool DevTreeItemBase::insertChildren(int position, int count)
{
    if (position < 0 || position > m_children.size() || count < 0)
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(position + i, makeChild());
    return true;
}

bool DevTreeItemBase::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > m_children.size())
        return false;
    // Each takeAt() shifts the rest down, so the same position serves count times: removing 2 at
    // position 1 from A, B, C, D leaves A, D.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(position);
    return true;
}
