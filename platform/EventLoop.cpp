#include "platform/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/AppStyle.h"
#include "platform/FileManager.h"

namespace platform {

namespace {

QApplication* gApplication = nullptr;
int gArgc = 0;
char** gArgv = nullptr;
QEventLoop* gRunningLoop = nullptr;
bool gQuitRequested = false;
int32_t gPendingUpdates = 0;

// Passes of ProcessPendingEvents and WaitForEvents under way.
int32_t gPassDepth = 0;

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the watchdog gives the program to take a signal, and to end once taken.
constexpr int kTakeMilliseconds = 5000;
constexpr int kEndMilliseconds = 60000;

// The write ends of the loop's pipe and of the watchdog's; -1 outside a run.
volatile sig_atomic_t gSignalWriteFd = -1;
volatile sig_atomic_t gWatchdogWriteFd = -1;
// The first terminating signal caught, and whether the loop has taken it.
std::atomic<int> gSignal{0};
std::atomic<bool> gSignalTaken{false};

void OnTerminatingSignal(int number)
{
    int saved = errno;
    int expected = 0;
    gSignal.compare_exchange_strong(expected, number);
    char byte = char(number);
    for (int fd : {int(gSignalWriteFd), int(gWatchdogWriteFd)}) {
        if (fd >= 0) {
            ssize_t ignored = write(fd, &byte, 1);
            (void)ignored;
        }
    }
    errno = saved;
}

[[noreturn]] void DieOfSignal(int number)
{
    std::fflush(nullptr);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), number);
    // SIGINT and SIGHUP may be ignored by the parent's choice: end anyway.
    _exit(128 + number);
}

// Waits for the next byte of fd for up to the milliseconds given: the byte, or -1.
int NextByte(int fd, int milliseconds)
{
    struct pollfd watched = {fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&watched, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    char byte = 0;
    if (ready <= 0 || read(fd, &byte, 1) != 1)
        return -1;
    return uint8_t(byte);
}

// SIGTERM, SIGINT and SIGHUP write their number into a pipe that the loop watches,
// so the program's answer runs on the main thread between events, never inside the
// signal handler; and into the watchdog's, which ends the process should the
// program never answer (busy, or stuck in a box that does not let events through).
class QuitSignalPipe
{
public:
    bool Open()
    {
        if (pipe2(mFds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        if (pipe2(mWatchdogFds, O_CLOEXEC) != 0)
            return false;
        gSignal = 0;
        gSignalTaken = false;
        mWatchdog = std::thread([fd = mWatchdogFds[0]] { Watch(fd); });
        gSignalWriteFd = mFds[1];
        gWatchdogWriteFd = mWatchdogFds[1];
        struct sigaction action = {};
        action.sa_handler = OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kTerminatingSignals); ++i)
            sigaction(kTerminatingSignals[i], &action, &mOld[i]);
        mInstalled = true;
        return true;
    }
    ~QuitSignalPipe()
    {
        if (mInstalled) {
            for (size_t i = 0; i < std::size(kTerminatingSignals); ++i)
                sigaction(kTerminatingSignals[i], &mOld[i], nullptr);
        }
        gSignalWriteFd = -1;
        gWatchdogWriteFd = -1;
        if (mWatchdog.joinable()) {
            char stop = 0;
            ssize_t ignored = write(mWatchdogFds[1], &stop, 1);
            (void)ignored;
            mWatchdog.join();
        }
        for (int fd : {mFds[0], mFds[1], mWatchdogFds[0], mWatchdogFds[1]}) {
            if (fd >= 0)
                close(fd);
        }
    }
    int ReadFd() const { return mFds[0]; }
    // Empties the pipe; true when a signal had written to it (now taken).
    bool Drain()
    {
        char buffer[64];
        bool any = false;
        while (read(mFds[0], buffer, sizeof buffer) > 0)
            any = true;
        if (any)
            gSignalTaken = true;
        return any;
    }

private:
    // A zero byte stops the watchdog; a signal's number starts its count.
    static void Watch(int fd)
    {
        int number = NextByte(fd, -1);
        if (number <= 0)
            return;
        for (int waited = 0; waited < kTakeMilliseconds && !gSignalTaken; waited += 100) {
            if (NextByte(fd, 100) == 0)
                return;
        }
        if (gSignalTaken) {
            // Taken: the program keeps the painter's work and ends; a stop comes when
            // it has.
            for (int waited = 0; waited < kEndMilliseconds; waited += 100) {
                if (NextByte(fd, 100) == 0)
                    return;
            }
        }
        DieOfSignal(number);
    }

    int mFds[2] = {-1, -1};
    int mWatchdogFds[2] = {-1, -1};
    std::thread mWatchdog;
    bool mInstalled = false;
    struct sigaction mOld[std::size(kTerminatingSignals)] = {};
};

// Runs the heartbeat and paces it: every 10 ms while the handlers ask for the next
// one, else once at the time they ask for, or at the next event. It watches every
// event of the application, so that input, an expose or another timer brings the
// 10 ms heartbeat back before anything can miss it.
class HeartbeatPacer : public QObject
{
public:
    static constexpr int kInterval = 10;

    explicit HeartbeatPacer(const EventLoopHandlers& handlers) : mHandlers(handlers)
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] { Beat(); });
    }
    void Start()
    {
        QTimer::singleShot(0, this, [this] { Beat(); });
        mTimer.start(kInterval);
        if (mHandlers.heartbeatDelay)
            gApplication->installEventFilter(this);
    }
    ~HeartbeatPacer() override
    {
        if (gApplication)
            gApplication->removeEventFilter(this);
    }
    void Wake()
    {
        if (!mTimer.isActive() || mTimer.interval() != kInterval)
            mTimer.start(kInterval);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool ownTimer = event->type() == QEvent::Timer && watched == &mTimer;
        if (!ownTimer) {
            mEventSeen = true;
            Wake();
        }
        return false;
    }

private:
    void Beat()
    {
        if (mDepth == 0)
            mEventSeen = false;
        ++mDepth;
        mHandlers.heartbeat(mHandlers.user);
        --mDepth;
        if (!mHandlers.heartbeatDelay)
            return;
        const int64_t delay = mHandlers.heartbeatDelay(mHandlers.user);
        // An event that came while the tick ran (a nested loop) may want ticks that
        // its answers did not know of.
        if (mEventSeen || (delay >= 0 && delay <= kInterval))
            Wake();
        else if (delay < 0)
            mTimer.stop();
        else
            mTimer.start(int(std::min<int64_t>(delay, INT32_MAX)));
    }

    const EventLoopHandlers& mHandlers;
    QTimer mTimer;
    bool mEventSeen = false;
    int32_t mDepth = 0; // heartbeats running (one inside another in a modal loop)
};

HeartbeatPacer* gPacer = nullptr;

std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

} // namespace

bool StartPlatformApplication(int& argc, char** argv)
{
    if (QCoreApplication::instance())
        return false;
    gApplication = new QApplication(argc, argv);
    InstallAppStyle();
    gArgc = argc;
    gArgv = argv;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    // The program decides when it quits: closing its last window does not end the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return true;
}

void EndPlatformApplication()
{
    delete gApplication;
    gApplication = nullptr;
    gArgc = 0;
    gArgv = nullptr;
    gQuitRequested = false;
    gPendingUpdates = 0;
}

bool HasPlatformApplication()
{
    return gApplication != nullptr;
}

bool HasCommandLineOption(std::string_view option)
{
    for (int i = 1; gArgv && i < gArgc && gArgv[i]; ++i) {
        const std::string_view argument = gArgv[i];
        if (argument == "--")
            break;
        if (argument == option)
            return true;
    }
    return false;
}

std::vector<std::u16string> CommandLineFiles()
{
    std::vector<std::u16string> files;
    if (!gArgv)
        return files;
    std::string cwd;
    if (char* folder = getcwd(nullptr, 0)) {
        cwd = folder;
        free(folder);
    }
    bool options = true;
    for (int i = 1; i < gArgc && gArgv[i]; ++i) {
        std::string argument = gArgv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (argument.empty() || (options && argument[0] == '-'))
            continue;
        if (argument[0] != '/' && !cwd.empty())
            argument = cwd + (cwd.back() == '/' ? "" : "/") + argument;
        files.push_back(PathFromBytes(argument));
    }
    return files;
}

bool RunEventLoop(const EventLoopHandlers& handlers)
{
    if (!gApplication)
        return false;
    QuitSignalPipe signals;
    if (!signals.Open())
        return false;
    if (gQuitRequested) {
        gQuitRequested = false;
        return true;
    }

    QEventLoop loop;
    QObject scope; // owns the connections and timers of this run

    QSocketNotifier quitNotifier(signals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &scope, [&] {
        if (signals.Drain() && handlers.appEvent)
            handlers.appEvent(handlers.user, AppEvent::kTerminate);
    });

    auto state = std::make_shared<Qt::ApplicationState>(QGuiApplication::applicationState());
    QObject::connect(gApplication, &QGuiApplication::applicationStateChanged, &scope,
                     [&handlers, state](Qt::ApplicationState now) {
                         Qt::ApplicationState before = *state;
                         *state = now;
                         if (!handlers.appEvent || now == before)
                             return;
                         if (before == Qt::ApplicationHidden)
                             handlers.appEvent(handlers.user, AppEvent::kShown);
                         if (now == Qt::ApplicationActive)
                             handlers.appEvent(handlers.user, AppEvent::kActivated);
                         else if (now == Qt::ApplicationHidden)
                             handlers.appEvent(handlers.user, AppEvent::kHidden);
                     });

    // The heartbeat fires at once, then every 10 ms; the open event comes after its
    // first call, as the timer is installed before the open handlers.
    std::unique_ptr<HeartbeatPacer> pacer;
    if (handlers.heartbeat) {
        pacer = std::make_unique<HeartbeatPacer>(handlers);
        pacer->Start();
    }
    std::vector<std::u16string> files = CommandLineFiles();
    QTimer::singleShot(0, &scope, [&handlers, &files] {
        if (!files.empty()) {
            if (handlers.openDocuments)
                handlers.openDocuments(handlers.user, files);
        } else if (handlers.openApplication) {
            handlers.openApplication(handlers.user);
        }
    });

    gRunningLoop = &loop;
    gPacer = pacer.get();
    loop.exec();
    gPacer = nullptr;
    gRunningLoop = nullptr;
    gQuitRequested = false;
    return true;
}

void WakeHeartbeat()
{
    if (gPacer)
        gPacer->Wake();
}

bool IsModalLoopRunning()
{
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget();
}

bool IsInsideNestedLoop()
{
    return gPassDepth > 0 || IsModalLoopRunning();
}

void EndProcessForSignal()
{
    const int number = gSignal;
    if (number > 0)
        DieOfSignal(number);
    std::fflush(nullptr);
    _exit(1);
}

void QuitEventLoop()
{
    if (gRunningLoop)
        gRunningLoop->exit(0);
    else
        gQuitRequested = true;
}

void ProcessPendingEvents()
{
    if (!QCoreApplication::instance())
        return;
    ++gPassDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --gPassDepth;
}

void WaitForEvents(int32_t milliseconds)
{
    if (!QCoreApplication::instance())
        return;
    ++gPassDepth;
    if (milliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // The timer bounds the wait: its expiry is an event too.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(milliseconds);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    --gPassDepth;
}

void ProcessPendingEventsWithoutInput(int32_t milliseconds)
{
    if (!QCoreApplication::instance())
        return;
    constexpr auto kFlags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    if (milliseconds <= 0) {
        QCoreApplication::processEvents(kFlags);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents(kFlags, milliseconds);
    // Nothing more to draw: sleep out the rest rather than spin.
    if (const qint64 left = milliseconds - timer.elapsed(); left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

void NoteUpdateRequest()
{
    if (gPendingUpdates < INT32_MAX)
        ++gPendingUpdates;
}

bool TakeUpdateRequest()
{
    if (gPendingUpdates <= 0)
        return false;
    --gPendingUpdates;
    return true;
}

std::vector<std::u16string> PreferredUILanguages()
{
    std::vector<std::u16string> languages;
    for (const QString& name : QLocale::system().uiLanguages())
        languages.push_back(ToU16(name));
    return languages;
}

} // namespace platform
