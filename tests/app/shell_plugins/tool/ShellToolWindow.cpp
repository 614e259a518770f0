/*
 * Builds the tool's bare panel as a child of its plug-in.
 */
#include "ShellToolWindow.h"

#include "TavroPlugin.h"

ShellToolWindow::ShellToolWindow(TavroPlugin *plugin)
    : QWidget(plugin)
{
    setObjectName("ShellToolWindow");
}
