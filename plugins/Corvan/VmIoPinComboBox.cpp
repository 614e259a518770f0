/*
 * Turns index changes of the box into pin signals: the option being left gives its pins back with
 * clearPin, the new one claims its own with usedPin. In the other direction, the two handler slots
 * look up the option holding a reported pin and enable or disable its entry.
 */
#include "VmIoPinComboBox.h"

#include <QStandardItemModel>

VmIoPinComboBox::VmIoPinComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &VmIoPinComboBox::handleCurrentIndexChanged);
}

void VmIoPinComboBox::addPinOption(const QPair<QList<int>, QString> &option)
{
    // Stored before the item is added: the first addItem on an empty box selects index 0 and runs
    // handleCurrentIndexChanged at once, which needs the option to be there.
    m_options.append(option);
    addItem(option.second);
}

void VmIoPinComboBox::clearAllPins()
{
    // Copies: a receiver may change this chooser while the signals go out.
    const auto options = m_options;
    for (const auto &option : options) {
        for (int pin : option.first)
            emit clearPin(pin);
    }
}

void VmIoPinComboBox::handleCurrentIndexChanged()
{
    if (!isEnabled())
        return;
    const int current = currentIndex();
    const int previous = m_previous;
    // Remembered first: a nested move of this box, caused by the other chooser, then
    // releases the right option.
    m_previous = current;
    if (previous >= 0 && previous < m_options.size()) {
        const QList<int> pins = m_options.at(previous).first;
        for (int pin : pins)
            emit clearPin(pin);
    }
    // The index is read again because a receiver of clearPin may have moved this box; the nested
    // call has then already claimed the pins of the newer option.
    if (current >= 0 && current < m_options.size() && currentIndex() == current) {
        const QList<int> pins = m_options.at(current).first;
        for (int pin : pins)
            emit usedPin(pin);
    }
}

int VmIoPinComboBox::optionOf(int pin) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options.at(i).first.contains(pin))
            return i;
    }
    return -1;
}

void VmIoPinComboBox::setOptionEnabled(int option, bool enabled)
{
    auto *items = qobject_cast<QStandardItemModel *>(model());
    if (!items || !items->item(option))
        return;
    QStandardItem *item = items->item(option);
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

void VmIoPinComboBox::handleClearPin(int ioPin)
{
    const int option = optionOf(ioPin);
    if (option >= 0)
        setOptionEnabled(option, true);
}

void VmIoPinComboBox::handleUsedPin(int ioPin)
{
    const int option = optionOf(ioPin);
    if (option < 0)
        return;
    setOptionEnabled(option, false);
    // Moves on to the following entry and wraps at the end: with three options, index 2 goes to 0.
    if (option == currentIndex() && count() > 0)
        setCurrentIndex(option + 1 < count() ? option + 1 : 0);
}
