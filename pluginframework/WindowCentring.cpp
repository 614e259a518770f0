#include "WindowCentring.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>

namespace TavroWindows {

namespace {

// Set on a widget while it is being shown, and on one that asked to be centred on a given
// window once it shows.
const char *const showingProperty = "tavroCentringShow";
const char *const anchorProperty = "tavroCentreOn";

void place(QWidget *widget, const QWidget *anchor)
{
    if (!anchor || anchor == widget || !anchor->isVisible())
        return;
    const QRect over = anchor->window()->frameGeometry();
    QSize size = widget->frameGeometry().size();
    if (!widget->isVisible() && !widget->testAttribute(Qt::WA_Resized)) {
        // Polished first: a style sheet given at the polish makes a message box with an icon
        // build its layout again, which must not happen inside the layout's own size hint.
        widget->ensurePolished();
        size = widget->sizeHint().expandedTo(widget->minimumSize());
    }
    QRect placed(over.center() - QPoint(size.width() / 2, size.height() / 2), size);
    // Kept whole on the screen of its window.
    const QScreen *screen = QGuiApplication::screenAt(over.center());
    if (!screen)
        screen = anchor->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(qMax(room.left(), qMin(placed.left(), room.right() - size.width() + 1)));
        placed.moveTop(qMax(room.top(), qMin(placed.top(), room.bottom() - size.height() + 1)));
    }
    widget->move(placed.topLeft());
}

QWidget *anchorOf(QWidget *widget)
{
    const QVariant given = widget->property(anchorProperty);
    if (QWidget *anchor = given.isValid() ? given.value<QPointer<QWidget>>().data() : nullptr)
        return anchor;
    return ownerWindow(widget);
}

// A message box takes its final size only while it is being shown, so it is placed when the
// show starts and again at each resize until the show is over, before it appears on screen.
class ShowCentring : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        if (type == QEvent::Show) {
            if (!qobject_cast<QMessageBox *>(widget) && !widget->property(anchorProperty).isValid())
                return false;
            widget->setProperty(showingProperty, true);
            const QPointer<QWidget> guard(widget);
            QTimer::singleShot(0, widget, [guard] {
                if (guard)
                    guard->setProperty(showingProperty, QVariant());
            });
        } else if (!widget->property(showingProperty).toBool()) {
            return false;
        }
        place(widget, anchorOf(widget));
        return false;
    }
};

QPointer<ShowCentring> g_boxes;

} // namespace

QWidget *ownerWindow(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (QWidget *parent = widget->parentWidget())
        return parent->window();
    QWidget *active = QApplication::activeWindow();
    if (active && active != widget && active->isVisible())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != widget && top->isVisible() && qobject_cast<QMainWindow *>(top))
            return top;
    }
    return nullptr;
}

void centreOnWindow(QWidget *widget, const QWidget *anchor)
{
    if (!widget)
        return;
    if (!anchor)
        anchor = ownerWindow(widget);
    if (!widget->isVisible()) {
        // Placed again once shown, when its size is final.
        const bool watched = widget->property(anchorProperty).isValid();
        widget->setProperty(anchorProperty,
            QVariant::fromValue(QPointer<QWidget>(const_cast<QWidget *>(anchor))));
        // The widget's own watcher: it goes with the widget, whichever library made it.
        if (!watched)
            widget->installEventFilter(new ShowCentring(widget));
    }
    place(widget, anchor);
}

void centreBoxesOnTheirWindows()
{
    if (g_boxes || !qApp)
        return;
    g_boxes = new ShowCentring(qApp);
    qApp->installEventFilter(g_boxes);
}

} // namespace TavroWindows
