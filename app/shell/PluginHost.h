#pragma once

#include <QScrollArea>

// Holds the open plug-in's window on the device view page. A frameless scroll area that fills
// the page: a panel larger than the room a small screen leaves scrolls instead of being cut or
// crushed below its texts; one that fits fills the room and shows no scroll bar.
class PluginHost : public QScrollArea
{
    Q_OBJECT

public:
    explicit PluginHost(QWidget *parent = nullptr);

    // Takes the window in, hidden: the caller shows it when it is ready to be seen.
    void hold(QWidget *window);
    // The window held, if any; null once it has been deleted.
    QWidget *window() const { return widget(); }
    // Gives the window back without deleting it.
    QWidget *release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Sizes the window to the room; a way it has to scroll anyway gets the panel's own size, not
    // its smallest.
    void fitWindow();
    // Empty, the host shows no scroll bar.
    void dropScrollRange();
};
