#pragma once

// The channel strips of a DSP block form, found by their faders.

#include <QList>
#include <QWidget>

#include <algorithm>

// Left to right: each fader's ancestor that sits in the form's strip row ("widget"), or right
// under the form.
inline QList<QWidget *> formStrips(QWidget *form)
{
    QList<QWidget *> out;
    if (!form)
        return out;
    for (QWidget *fader : form->findChildren<QWidget *>(QStringLiteral("vmdspgain"))) {
        QWidget *s = fader;
        while (s->parentWidget() && s->parentWidget() != form && s->parentWidget()->objectName() != QLatin1String("widget"))
            s = s->parentWidget();
        out << s;
    }
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return out;
}
