// The Qt headers most sources of a target with Qt Gui and without Qt Widgets read,
// precompiled (TavroPch.cmake). Without the Widgets headers qApp stays the QGuiApplication.
#include "TavroPchCore.h"
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
