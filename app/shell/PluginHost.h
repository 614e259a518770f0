#pragma once

#include <QScrollArea>

// Holds the open plug-in's window on the device view page, and is the one place that decides
// the room a panel gets. Shown, the panel has its size hint: the host grows the window it sits
// in by what the page lacks, within the screen, again whenever the panel asks for more, and gives
// that room back when the panel goes. Only what the screen cannot give is scrolled; a panel that
// fits fills the page and shows no scroll bar.
class PluginHost : public QScrollArea
{
    Q_OBJECT

public:
    explicit PluginHost(QWidget *parent = nullptr);

    // Takes the window in, hidden: the caller shows it when it is ready to be seen, and the
    // showing gets it its room.
    void hold(QWidget *window);
    // The window held, if any; null once it has been deleted.
    QWidget *window() const { return widget(); }
    // Gives the window back without deleting it.
    QWidget *release();

    // The size a held window asks for: its size hint within its own limits.
    static QSize wantedSize(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Sizes the window to the room; a way it has to scroll anyway gets the panel's own size, not
    // its smallest.
    void fitWindow();
    // Grows the enclosing window so the view holds the panel at its wanted size, as far as the
    // screen allows, and keeps it on the screen.
    void growToWindow();
    // The panel has gone: the enclosing window returns to its size from before it, unless the
    // user has resized or maximised it since.
    void giveRoomBack();
    void windowGone();
    // Empty, the host shows no scroll bar.
    void dropScrollRange();

    QSize m_sizeBefore;
    QSize m_sizeGrown;
    bool m_grownForThis = false;
    // What the panel asked for when the host last saw it shown.
    QSize m_wanted;
};
