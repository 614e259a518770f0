#pragma once

// Every QObject alive in the process, kept through QtCore's object hooks, so a test can count
// the timers and sockets a part of the program leaves behind, also those without a parent.
// install() must run before the objects of interest are made.

#include <QAbstractSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

// QtCore's hook table (its private header is not installed): index 3 is called from every
// QObject constructor, index 4 from every destructor.
extern quintptr Q_CORE_EXPORT qtHookData[];

class ObjectCensus
{
public:
    static void install()
    {
        QMutexLocker lock(&mutex());
        if (installed())
            return;
        installed() = true;
        previousAdd() = reinterpret_cast<Hook>(qtHookData[AddHook]);
        previousRemove() = reinterpret_cast<Hook>(qtHookData[RemoveHook]);
        qtHookData[AddHook] = reinterpret_cast<quintptr>(&added);
        qtHookData[RemoveHook] = reinterpret_cast<quintptr>(&removed);
    }

    // "Class name/object name (parent class)" of every live object of type T, sorted.
    template <typename T> static QStringList alive()
    {
        QStringList out;
        QMutexLocker lock(&mutex());
        for (QObject *o : objects()) {
            if (!qobject_cast<T *>(o))
                continue;
            const QObject *parent = o->parent();
            out << QStringLiteral("%1/%2 (%3)")
                       .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(),
                           parent ? QString::fromLatin1(parent->metaObject()->className())
                                  : QStringLiteral("no parent"));
        }
        out.sort();
        return out;
    }

private:
    using Hook = void (*)(QObject *);
    enum { AddHook = 3, RemoveHook = 4 };

    static void added(QObject *o)
    {
        {
            QMutexLocker lock(&mutex());
            objects().insert(o);
        }
        if (Hook h = previousAdd())
            h(o);
    }
    static void removed(QObject *o)
    {
        {
            QMutexLocker lock(&mutex());
            objects().remove(o);
        }
        if (Hook h = previousRemove())
            h(o);
    }

    static QMutex &mutex()
    {
        // Never freed: objects still go after static destruction at exit.
        static QMutex *m = new QMutex;
        return *m;
    }
    static QSet<QObject *> &objects()
    {
        static QSet<QObject *> *s = new QSet<QObject *>;
        return *s;
    }
    static Hook &previousAdd()
    {
        static Hook h = nullptr;
        return h;
    }
    static Hook &previousRemove()
    {
        static Hook h = nullptr;
        return h;
    }
    static bool &installed()
    {
        static bool b = false;
        return b;
    }
};
