/*
 * Passes the framework's calls on to the model window this file is compiled against. Traits test
 * at compile time which operations TavroModel::Window has, and withWindow hands the stored widget,
 * cast to that type, to a generic lambda whose body shrinks to what exists. Calls that carry a
 * device name are compared with deviceName() before they reach the window. Where the window lacks
 * an operation, the call ends quietly, falls back to a second window method or goes to
 * TavroPlugin, depending on the method. The window has to be set first; until then nothing is
 * forwarded.
 */
#include "VelmarSamplePlugin.h"

#include <type_traits>
#include <utility>

#include TAVRO_MODEL_HEADER

namespace {

using Window = TavroModel::Window;

// Whether the model window offers an operation, so the plug-in forwards it or keeps the
// framework's own behaviour.
#define TAVRO_WINDOW_OFFERS(Trait, call)                                                           \
    template <typename W, typename = void> struct Trait : std::false_type                          \
    {                                                                                              \
    };                                                                                             \
    template <typename W>                                                                          \
    struct Trait<W, std::void_t<decltype(std::declval<W &>().call)>> : std::true_type              \
    {                                                                                              \
    };

// Each trait is true only if this exact call compiles on a Window from outside the class, so a
// private member or one with other parameter types counts as not offered, without an error.
TAVRO_WINDOW_OFFERS(OffersCheck, checkSnapshotInfo(QByteArray()))
TAVRO_WINDOW_OFFERS(OffersWrite, recvSnapshotData(std::declval<QByteArray &>()))
TAVRO_WINDOW_OFFERS(OffersApply, sendSnapshotData(QByteArray()))
TAVRO_WINDOW_OFFERS(OffersSyncOption, hasSnapshotSyncOption())
TAVRO_WINDOW_OFFERS(OffersApplySync, sendSnapshotDataSync(QByteArray(), false))
TAVRO_WINDOW_OFFERS(OffersRecall, recallPreset(0))
TAVRO_WINDOW_OFFERS(OffersStore, storePreset(0))
TAVRO_WINDOW_OFFERS(OffersReply, recvVelmarAsciiMsg(QString(), QByteArray()))
TAVRO_WINDOW_OFFERS(OffersConfig, recvAES67Config(QString(), QByteArray()))
TAVRO_WINDOW_OFFERS(OffersStatus, recvAES67Status(QString(), QByteArray()))
TAVRO_WINDOW_OFFERS(OffersShowConfig, showAes67Config(QString()))
TAVRO_WINDOW_OFFERS(OffersHandleStatus, handleAes67Status(QString(), QByteArray()))
TAVRO_WINDOW_OFFERS(OffersApplyConfig, applyAES67Config(QString()))
TAVRO_WINDOW_OFFERS(OffersMetering, handleMetering(QString(), QVector<quint8>(), QVector<quint8>()))

#undef TAVRO_WINDOW_OFFERS

// Calls f with the model window, typed so that f's body is only compiled for what the
// window offers; false when there is no window.
template <typename F> bool withWindow(QWidget *widget, F &&f)
{
    // Covers calls that arrive before setMainWindow.
    if (!widget)
        return false;
    // The cast is unchecked: the widget given to setMainWindow must really be a
    // TavroModel::Window.
    f(static_cast<Window *>(widget));
    return true;
}

} // namespace

VelmarSamplePlugin::VelmarSamplePlugin(QWidget *parent)
    : TavroPlugin(parent)
{ }

VelmarSamplePlugin::~VelmarSamplePlugin()
{
    // The window goes first, while this object is still whole, and the pointer is cleared so that
    // the base destructor, which runs next, finds no dangling one.
    delete mainWindowWidget();
    setMainWindowWidget(nullptr);
}

void VelmarSamplePlugin::setMainWindow(QWidget *window)
{
    setMainWindowWidget(window);
}

QWidget *VelmarSamplePlugin::mainWindow()
{
    return mainWindowWidget();
}

// The window type as seen inside the generic lambdas. It depends on the lambda's parameter, and
// only then does if constexpr drop the untaken branch instead of compiling a call the window does
// not have.
#define TAVRO_W std::remove_pointer_t<decltype(w)>

bool VelmarSamplePlugin::checkSnapshotInfo(QByteArray file)
{
    // Stays false when there is no window or it has no check of its own.
    bool ok = false;
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersCheck<TAVRO_W>::value)
            ok = w->checkSnapshotInfo(file);
    });
    return ok;
}

void VelmarSamplePlugin::recvSnapshotData(QByteArray &out)
{
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersWrite<TAVRO_W>::value)
            w->recvSnapshotData(out);
    });
}

void VelmarSamplePlugin::sendSnapshotData(QByteArray file)
{
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersApply<TAVRO_W>::value)
            w->sendSnapshotData(QByteArray(file));
    });
}

bool VelmarSamplePlugin::hasSnapshotSyncOption()
{
    // The framework's answer stands unless a window is present and offers its own.
    bool sync = TavroPlugin::hasSnapshotSyncOption();
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersSyncOption<TAVRO_W>::value)
            sync = w->hasSnapshotSyncOption();
    });
    return sync;
}

void VelmarSamplePlugin::sendSnapshotDataSync(QByteArray file, bool suppressSync)
{
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersApplySync<TAVRO_W>::value)
            w->sendSnapshotDataSync(QByteArray(file), suppressSync);
    });
}

void VelmarSamplePlugin::recallPreset(int n)
{
    // Decided by the window type, not by whether a window exists: a model that offers recallPreset
    // never falls back to the framework's, even while no window is set.
    if constexpr (OffersRecall<Window>::value) {
        withWindow(mainWindowWidget(), [&](auto *w) {
            if constexpr (OffersRecall<TAVRO_W>::value)
                w->recallPreset(n);
        });
    } else {
        TavroPlugin::recallPreset(n);
    }
}

void VelmarSamplePlugin::storePreset(int n)
{
    // Same choice as in recallPreset.
    if constexpr (OffersStore<Window>::value) {
        withWindow(mainWindowWidget(), [&](auto *w) {
            if constexpr (OffersStore<TAVRO_W>::value)
                w->storePreset(n);
        });
    } else {
        TavroPlugin::storePreset(n);
    }
}

// Replies of other devices reach neither the window nor the engine.
void VelmarSamplePlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (dev_name != deviceName())
        return;
    // The window's handler may end up deleting this plug-in. The guarded pointer turns null in
    // that case, and the base call below is skipped instead of running on a dead object.
    QPointer<VelmarSamplePlugin> self(this);
    withWindow(mainWindowWidget(), [&](auto *w) {
        // The window gets its own copies, so nothing it does to them changes what the base class
        // receives afterwards.
        if constexpr (OffersReply<TAVRO_W>::value)
            w->recvVelmarAsciiMsg(QString(dev_name), QByteArray(bytes));
    });
    if (self)
        TavroPlugin::recvVelmarAsciiMsg(dev_name, bytes);
}

void VelmarSamplePlugin::recvAES67Config(QString dev_name, QByteArray data)
{
    // The name test belongs to this branch only: without a window handler the framework receives
    // the configuration of every device.
    if constexpr (OffersConfig<Window>::value) {
        if (dev_name != deviceName())
            return;
        QPointer<VelmarSamplePlugin> self(this);
        withWindow(mainWindowWidget(), [&](auto *w) {
            if constexpr (OffersConfig<TAVRO_W>::value)
                w->recvAES67Config(QString(dev_name), QByteArray(data));
        });
        if (!self)
            return;
    }
    TavroPlugin::recvAES67Config(dev_name, data);
}

void VelmarSamplePlugin::recvAES67Status(QString dev_name, QByteArray data)
{
    if (dev_name != deviceName())
        return;
    withWindow(mainWindowWidget(), [&](auto *w) {
        // recvAES67Status wins when the window has both; handleAes67Status is the second choice.
        // The base class is not called in either case.
        if constexpr (OffersStatus<TAVRO_W>::value)
            w->recvAES67Status(QString(dev_name), QByteArray(data));
        else if constexpr (OffersHandleStatus<TAVRO_W>::value)
            w->handleAes67Status(QString(dev_name), QByteArray(data));
    });
}

void VelmarSamplePlugin::applyAES67Config(QString dev_name)
{
    if (dev_name != deviceName())
        return;
    withWindow(mainWindowWidget(), [&](auto *w) {
        // A window that can show the configuration is preferred over one that only applies it.
        if constexpr (OffersShowConfig<TAVRO_W>::value)
            w->showAes67Config(dev_name);
        else if constexpr (OffersApplyConfig<TAVRO_W>::value)
            w->applyAES67Config(dev_name);
    });
}

void VelmarSamplePlugin::handleMetering(QString dev_name, QVector<quint8> a, QVector<quint8> b)
{
    if (dev_name != deviceName())
        return;
    withWindow(mainWindowWidget(), [&](auto *w) {
        if constexpr (OffersMetering<TAVRO_W>::value)
            w->handleMetering(dev_name, a, b);
    });
}

#undef TAVRO_W
