// The window's two EQ dialogs: opening, closing and their changes as set commands.
#include "Corvan_MainWindow.h"

#include "EqForm.h"

#include <QJsonObject>

using DspForms::AnalogInEqForm;
using DspForms::AnalogOutEqForm;
using DspForms::EqForm;

namespace {

using Closed = void (Corvan_MainWindow::*)();
using Changed = void (Corvan_MainWindow::*)(QPair<int, QPair<int, QVariant>>);

// Opens the dialog of a slot, or raises the open one.
template <typename Form>
void openEq(Corvan_MainWindow *window, QWidget *&slot, const QJsonObject *reply, const QString &title, Closed closed,
    Changed changed)
{
    // A filled slot means the dialog exists, so it is built and connected once and further clicks
    // just raise it.
    if (!slot) {
        // The form gets the address of the reply inside the window's model, so that member has to
        // outlive the form.
        auto *form = new Form(4, reply, nullptr);
        form->setStyleSheet(window->styleSheet());
        form->setModal(false);
        form->setWindowTitle(title);
        form->setWindowFlags(form->windowFlags() & ~Qt::WindowContextHelpButtonHint);
        QObject::connect(form, &EqForm::close, window, closed);
        QObject::connect(form, &EqForm::uiChanged, window, changed);
        QObject::connect(window, &Corvan_MainWindow::dataChanged, form, &EqForm::onDataChanged);
        QObject::connect(window, &Corvan_MainWindow::flexIO, form, &EqForm::onFlexIO);
        form->show();
        slot = form;
    }
    slot->raise();
}

// Removes the connections openEq made and lets the dialog go.
void closeEq(Corvan_MainWindow *window, QWidget *&slot, Closed closed, Changed changed)
{
    // The cast holds because openEq fills these slots with EqForm types.
    auto *form = static_cast<EqForm *>(slot);
    if (!form)
        return;
    // The form lives on until the event loop deletes it, so it is disconnected first; otherwise
    // signals could still pass between it and the window in the meantime. A connection added in
    // openEq needs its counterpart here.
    QObject::disconnect(form, &EqForm::close, window, closed);
    QObject::disconnect(form, &EqForm::uiChanged, window, changed);
    QObject::disconnect(window, &Corvan_MainWindow::dataChanged, form, &EqForm::onDataChanged);
    QObject::disconnect(window, &Corvan_MainWindow::flexIO, form, &EqForm::onFlexIO);
    // Deletion is deferred because this runs from the form's own close signal, and deleting the
    // sender there would destroy it while it is still emitting.
    form->deleteLater();
    slot = nullptr;
}

// The set path of a band change, or empty for an id no band has.
QString eqPath(const char *block, int channel, int id)
{
    static const char *const bands[] = { "lpf", "hpf", "peq/0", "peq/1", "peq/2" };
    // The check keeps the index within the five bands. Id 20 on channel 1 of "analog_in" gives
    // index 2 and so "/preset/dsp/analog_in/1/peq/0".
    if (id < 18 || id > 22)
        return QString();
    return QStringLiteral("/preset/dsp/%1/%2/%3").arg(QLatin1String(block)).arg(channel).arg(QLatin1String(bands[id - 18]));
}

// The value goes out as a whole JSON object; a variant that cannot be converted to one gives an
// empty object.
QByteArray eqSet(const QString &path, const QVariant &value)
{
    return Corvan_MainWindow::jsonToBytes({ { QStringLiteral("set"), path }, { QStringLiteral("value"), value.toJsonObject() } });
}

} // namespace

void Corvan_MainWindow::onAnalogInEqClicked()
{
    openEq<AnalogInEqForm>(this, analogInEqForm, &m_data.dspAnalogInReply, QStringLiteral("Analog Input EQ"),
        &Corvan_MainWindow::onAnalogInEqClosed, &Corvan_MainWindow::onUiDspAnalogInEqChange);
    // Comes after openEq, when a new dialog is already connected to flexIO.
    refreshFlexIo();
}

void Corvan_MainWindow::onAnalogOutEqClicked()
{
    openEq<AnalogOutEqForm>(this, analogOutEqForm, &m_data.dspAnalogOutReply, QStringLiteral("Analog Output EQ"),
        &Corvan_MainWindow::onAnalogOutEqClosed, &Corvan_MainWindow::onUiDspAnalogOutEqChange);
    refreshFlexIo();
}

void Corvan_MainWindow::onAnalogInEqClosed()
{
    // These must be the same two slots that were given to openEq, since disconnect matches on
    // them.
    closeEq(this, analogInEqForm, &Corvan_MainWindow::onAnalogInEqClosed, &Corvan_MainWindow::onUiDspAnalogInEqChange);
}

void Corvan_MainWindow::onAnalogOutEqClosed()
{
    closeEq(this, analogOutEqForm, &Corvan_MainWindow::onAnalogOutEqClosed, &Corvan_MainWindow::onUiDspAnalogOutEqChange);
}

// The change holds the channel, then the id and the new value. An id without a band sends nothing.
void Corvan_MainWindow::onUiDspAnalogInEqChange(QPair<int, QPair<int, QVariant>> change)
{
    const QString path = eqPath("analog_in", change.first, change.second.first);
    if (path.isEmpty())
        return;
    // Registered before the set is queued, so the confirmation is already expected when the reply
    // comes.
    registerSetConfirmation(path);
    queueSet(eqSet(path, change.second.second), true);
}

void Corvan_MainWindow::onUiDspAnalogOutEqChange(QPair<int, QPair<int, QVariant>> change)
{
    const QString path = eqPath("analog_out", change.first, change.second.first);
    if (path.isEmpty())
        return;
    registerSetConfirmation(path);
    queueSet(eqSet(path, change.second.second), true);
}
