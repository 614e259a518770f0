#include "ThemePalette.h"

namespace ThemePalette {

QPalette dark()
{
    // Window, field, button and frame colours as style.css sets them.
    const QColor window(0x2b, 0x2d, 0x30);
    const QColor field(0x1b, 0x1c, 0x1e);
    const QColor button(0x3a, 0x3c, 0x40);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor dimmed(0x80, 0x80, 0x80);
    const QColor highlight(0xff, 0x8c, 0x00);

    QPalette p(window);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::AlternateBase, QColor(0x24, 0x25, 0x28));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, dimmed);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, QColor(0x1f, 0x20, 0x23));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, QColor(0xff, 0xa6, 0x40));
        p.setColor(group, QPalette::LinkVisited, QColor(0xd9, 0x8a, 0x30));
    }
    // A disabled control keeps its place but gives up its contrast: grey text on the window's
    // own colour, where an enabled field is darker and its text bright.
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::AlternateBase, window);
    p.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x31, 0x33, 0x36));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::BrightText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x55, 0x57, 0x5b));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, dimmed);
    // The 3-D shades around the button colour: an empty meter face and a sunken frame are
    // drawn in Dark, below the window's colour as in any theme.
    for (QPalette::ColorGroup group :
        { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Light, QColor(0x55, 0x57, 0x5b));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x47, 0x4b));
        p.setColor(group, QPalette::Mid, QColor(0x33, 0x35, 0x38));
        p.setColor(group, QPalette::Dark, QColor(0x1f, 0x20, 0x23));
        p.setColor(group, QPalette::Shadow, QColor(0x0c, 0x0c, 0x0d));
    }
    return p;
}

} // namespace ThemePalette
