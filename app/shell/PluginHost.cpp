#include "PluginHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace {

bool maximised(const QWidget *top)
{
    return top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// The free area of the screen the window is on, less what the window manager adds around it.
QRect freeArea(const QWidget *top)
{
    const QScreen *screen = top->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    const QRect frame = top->frameGeometry();
    const QRect inner = top->geometry();
    const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(),
        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    return screen->availableGeometry().marginsRemoved(decoration);
}

} // namespace

PluginHost::PluginHost(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName("pluginHost");
    setFrameShape(QFrame::NoFrame);
    // The host sizes the window itself (fitWindow): the scroll area's own resizing would hold a
    // panel that scrolls at its smallest, where some squeeze their texts.
    setWidgetResizable(false);
    // A panel that keeps a fixed size sits in the middle of the page, as in a plain layout.
    setAlignment(Qt::AlignCenter);
}

void PluginHost::hold(QWidget *window)
{
    // The room of a panel that went before is given back first: the new one asks afresh.
    giveRoomBack();
    // The scroll area shows what it takes in: hold it hidden until the caller shows it, so the
    // panel sees no show and hide before it is ready.
    const bool wasHidden = isHidden();
    hide();
    const bool fills = window->autoFillBackground();
    window->hide();
    setWidget(window);
    window->hide();
    // The panel paints its own background as it would in a layout.
    window->setAutoFillBackground(fills);
    setVisible(!wasHidden);
    m_grownForThis = false;
    // The plug-in may delete its window itself: the scroll area forgets it, its range stays.
    connect(window, &QObject::destroyed, this, &PluginHost::windowGone);
    fitWindow();
}

QWidget *PluginHost::release()
{
    QWidget *window = takeWidget();
    if (window)
        disconnect(window, &QObject::destroyed, this, &PluginHost::windowGone);
    dropScrollRange();
    giveRoomBack();
    return window;
}

QSize PluginHost::wantedSize(const QWidget *window)
{
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    return window->sizeHint().expandedTo(smallest).boundedTo(window->maximumSize());
}

bool PluginHost::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget()
        && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)) {
        // Shown, the panel gets its room; it may still ask for more (its device's replies fill
        // it, also while another page is shown), and gets that too. A change that asks for no
        // more leaves a size the user chose.
        if (widget()->isVisible()) {
            const QSize want = wantedSize(widget());
            const bool more = want.width() > m_wanted.width() || want.height() > m_wanted.height();
            const bool first = !m_grownForThis;
            m_grownForThis = true;
            m_wanted = want;
            if (first || more)
                growToWindow();
        }
        fitWindow();
    }
    return handled;
}

void PluginHost::resizeEvent(QResizeEvent *event)
{
    fitWindow();
    QScrollArea::resizeEvent(event);
}

void PluginHost::fitWindow()
{
    QWidget *window = widget();
    if (!window)
        return;
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize largest = window->maximumSize();
    const QSize own = wantedSize(window);
    QSize room = maximumViewportSize();
    bool across = room.width() < smallest.width();
    bool down = room.height() < smallest.height();
    // A scroll bar one way takes room the other way.
    for (int pass = 0; pass < 2; ++pass) {
        if (down && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            room.setWidth(maximumViewportSize().width() - verticalScrollBar()->sizeHint().width());
        if (across && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            room.setHeight(
                maximumViewportSize().height() - horizontalScrollBar()->sizeHint().height());
        across = room.width() < smallest.width();
        down = room.height() < smallest.height();
    }
    const QSize size(across ? own.width() : qBound(smallest.width(), room.width(), largest.width()),
        down ? own.height() : qBound(smallest.height(), room.height(), largest.height()));
    if (size != window->size())
        window->resize(size);
}

void PluginHost::growToWindow()
{
    QWidget *window = widget();
    QWidget *top = QWidget::window();
    if (!window || top == this || !top->isVisible() || maximised(top))
        return;
    const QSize want = wantedSize(window);
    const QSize room = maximumViewportSize();
    QSize grow(qMax(0, want.width() - room.width()), qMax(0, want.height() - room.height()));
    if (grow.isNull())
        return;
    const QRect area = freeArea(top);
    const QSize screen = area.isValid() ? area.size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Where the screen is too small one way, that way scrolls: its scroll bar takes room the
    // other way too.
    const QSize first = top->size() + grow;
    if (first.height() > screen.height())
        grow.setWidth(
            qMax(0, want.width() + verticalScrollBar()->sizeHint().width() - room.width()));
    if (first.width() > screen.width())
        grow.setHeight(
            qMax(0, want.height() + horizontalScrollBar()->sizeHint().height() - room.height()));
    const QSize size = (top->size() + grow).boundedTo(screen).expandedTo(top->size());
    if (size == top->size())
        return;
    // Resized by the user since the host last grew it, the window goes back to the user's size.
    if (!m_sizeBefore.isValid() || top->size() != m_sizeGrown)
        m_sizeBefore = top->size();
    top->resize(size);
    m_sizeGrown = top->size();
    // Grown past the screen's edge, the window moves back onto it.
    if (area.isValid()) {
        const QRect placed = top->geometry();
        QPoint pos = placed.topLeft();
        pos.setX(qMax(area.left(), qMin(pos.x(), area.right() + 1 - placed.width())));
        pos.setY(qMax(area.top(), qMin(pos.y(), area.bottom() + 1 - placed.height())));
        if (pos != placed.topLeft())
            top->move(pos - (placed.topLeft() - top->pos()));
    }
}

void PluginHost::giveRoomBack()
{
    const QSize before = m_sizeBefore;
    const QSize grown = m_sizeGrown;
    m_sizeBefore = QSize();
    m_sizeGrown = QSize();
    QWidget *top = QWidget::window();
    if (!before.isValid() || top == this || top->size() != grown || maximised(top))
        return;
    top->resize(before);
}

void PluginHost::windowGone()
{
    dropScrollRange();
    // Not inside the window's own destruction: the room goes back once it is over, unless
    // another panel has been taken in meanwhile (hold gives it back at once).
    QTimer::singleShot(0, this, [this] {
        if (!widget())
            giveRoomBack();
    });
}

void PluginHost::dropScrollRange()
{
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
}
