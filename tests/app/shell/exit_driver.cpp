// Loaded into the real program (LD_PRELOAD): once the window runs, it makes the program's list
// of interfaces go stale, asks for a rediscovery and answers the network question "No", so
// that the program ends itself while the hubs' threads run. At the process's end it checks
// that no thread but the main one is left.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void say(const char *text)
{
    std::fprintf(stderr, "exit driver: %s\n", text);
    std::fflush(stderr);
}

// The names of the process's threads but the main one; plain POSIX, as Qt may be gone.
std::string otherThreads()
{
    std::string left;
    const std::string self = std::to_string(getpid());
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *task = readdir(tasks)) {
            if (task->d_name[0] == '.' || self == task->d_name)
                continue;
            char name[64] = "?";
            const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
            if (FILE *comm = std::fopen(path.c_str(), "r")) {
                if (!std::fgets(name, sizeof name, comm))
                    std::strcpy(name, "?");
                std::fclose(comm);
            }
            name[std::strcspn(name, "\n")] = '\0';
            left += left.empty() ? "" : ", ";
            left += name;
        }
        closedir(tasks);
    }
    return left;
}

// The thread sanitizer's runtime keeps a helper thread of its own from the program's first
// thread on. It is not the program's: its runtime stops it when asked through the sanitizer's
// interface (the call a process makes before it sandboxes itself).
void stopSanitizerThread()
{
    if (!dlsym(RTLD_DEFAULT, "__tsan_init"))
        return;
    using Notify = void (*)(void *);
    if (auto notify = reinterpret_cast<Notify>(dlsym(RTLD_DEFAULT, "__sanitizer_sandbox_on_notify")))
        notify(nullptr);
}

// Runs at the very end, also after std::exit. A thread that was stopped and waited for can
// stay listed a moment: QThread::wait returns when the thread's function is done, before the
// system has taken the thread away. One that still runs stays listed.
void checkThreadsLeft()
{
    stopSanitizerThread();
    std::string left = otherThreads();
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        usleep(20 * 1000);
        left = otherThreads();
    }
    if (!left.empty()) {
        std::fprintf(stderr, "exit driver: threads left at the end: %s\n", left.c_str());
        std::fflush(stderr);
        _exit(3);
    }
    say("no thread left at the end");
}

QWidget *topLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits(className) && w->isVisible())
            return w;
    }
    return nullptr;
}

bool run(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

void start()
{
    std::atexit(checkThreadsLeft);
    // The driver is for this program only, not for the commands it starts.
    unsetenv("LD_PRELOAD");
    const QString iface = qEnvironmentVariable("TESTNET_HOST_IF", QStringLiteral("tvh0"));
    const QString address = qEnvironmentVariable("TESTNET_HOST_ADDR", QStringLiteral("192.0.2.1"))
        + "/" + qEnvironmentVariable("TESTNET_PREFIX", QStringLiteral("24"));
    auto *poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto step = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        // Start-up under a sanitizer on a loaded machine takes a good part of this.
        if (clock->elapsed() > 80000) {
            say("gave up: the program did not reach its end");
            _exit(5);
        }
        QWidget *window = topLevel("MainWindow");
        switch (*step) {
        case 0: // The window runs: the interface loses its address while the list is refilled.
            if (!window || clock->elapsed() < 1500)
                return;
            if (!run({ "addr", "flush", "dev", iface })) {
                say("could not take the interface's address");
                _exit(6);
            }
            if (QAction *a = window->findChild<QAction *>("actionNetworkInterface"))
                QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
            ++*step;
            return;
        case 1: // The interface dialog, refilled without the interface, is cancelled.
            if (QWidget *dialog = topLevel("NetworkInterfaceDialog")) {
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                run({ "addr", "add", address, "dev", iface });
                ++*step;
            }
            return;
        case 2: // The hubs run on the interface again; the rediscovery asks about the network.
            if (topLevel("NetworkInterfaceDialog") || !window)
                return;
            if (QAction *a = window->findChild<QAction *>("actionDante_Rediscover_Devices")) {
                QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
                ++*step;
            }
            return;
        case 3: { // "No" ends the program.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!box->text().contains("There are no valid network interfaces")) {
                std::fprintf(stderr, "exit driver: unexpected box: %s\n", qPrintable(box->text()));
                std::fflush(stderr);
                _exit(7);
            }
            say("answering the network question No");
            ++*step;
            box->button(QMessageBox::No)->click();
            return;
        }
        default:
            return;
        }
    });
    poll->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
