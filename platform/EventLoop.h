#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's platform application and its event loop, over Qt. The application is
// made in main (never during static construction) and ended before main returns;
// everything here runs on the main thread.

// The application-level events the loop hands on.
enum class AppEvent : int32_t
{
    kActivated,   // the program became the active one
    kHidden,      // all its windows were hidden (minimised)
    kShown,       // shown again after being hidden
    kQuitCommand, // the system asked the program to quit
    kTerminate,   // a terminating signal (SIGTERM, SIGINT, SIGHUP): nothing may be asked
};

// What the loop calls. Every function is optional; user is passed to each.
struct EventLoopHandlers
{
    void* user = nullptr;
    // The heartbeat: once as soon as the loop runs, then every 10 ms.
    void (*heartbeat)(void* user) = nullptr;
    // Asked after each heartbeat: milliseconds until the next one is due. 10 or less
    // keeps the 10 ms heartbeat; more waits that long; a negative answer waits for
    // the next event. Any event other than the heartbeat's own timer (input, expose,
    // another timer, a posted call) brings the 10 ms heartbeat back. Without it the
    // heartbeat always runs every 10 ms.
    int64_t (*heartbeatDelay)(void* user) = nullptr;
    // Exactly one of these two, once, after the loop started: open-documents with the
    // command line's file arguments (absolute paths, in their order) when there are
    // any, else open-application.
    void (*openApplication)(void* user) = nullptr;
    void (*openDocuments)(void* user, const std::vector<std::u16string>& paths) = nullptr;
    void (*appEvent)(void* user, AppEvent event) = nullptr;
};

// Makes the platform application from main's arguments; Qt takes out the options it
// knows (-platform, -display ...). False when it cannot be made (no display) or one
// exists already. argc and argv must outlive the application.
bool StartPlatformApplication(int& argc, char** argv);
// Ends the platform application made by StartPlatformApplication; windows still open
// are closed with it.
void EndPlatformApplication();
bool HasPlatformApplication();

// The file arguments of the command line left after Qt took its options: every
// argument after the program's name that does not begin with '-' (all of them after
// "--"), made absolute against the working folder. Arguments keep their exact bytes
// (a name that is not UTF-8 reads as the path code's U+DC80 + byte).
std::vector<std::u16string> CommandLineFiles();

// True when the command line holds the option (an argument equal to it before any
// "--"), after Qt took its own.
bool HasCommandLineOption(std::string_view option);

// Runs the event loop until QuitEventLoop: installs the heartbeat timer and turns
// SIGTERM, SIGINT and SIGHUP into kTerminate for the length of the run, delivered
// between events, also inside a modal box's loop. Should the program not take the
// signal within 5 seconds (busy without looking at events), or not have ended
// 60 seconds after taking it, the signal ends the process as if it were not caught.
// Answers false without running when there is no platform application or the
// signal pipe cannot be made.
bool RunEventLoop(const EventLoopHandlers& handlers);
// Brings the running loop's 10 ms heartbeat back when it waits for a later time or
// for an event; nothing without a running loop.
void WakeHeartbeat();
// True while events are delivered further in than the loop of RunEventLoop: a modal
// box's own loop, or a pass of ProcessPendingEvents or WaitForEvents (code that
// waits for input further up the stack, which must not see its windows go).
bool IsInsideNestedLoop();
// True while a modal box's own loop runs (the first case above).
bool IsModalLoopRunning();
// Ends the process at once after a terminating signal, as the signal would have
// without a handler (what runs further up the stack never resumes). Without a
// signal taken it ends the process with status 1.
[[noreturn]] void EndProcessForSignal();
// Makes the running loop return once control is back in it; without a running loop
// the next RunEventLoop returns at once.
void QuitEventLoop();
// Delivers the events already waiting (input, timers, repaints) and returns without
// waiting for more.
void ProcessPendingEvents();
// Delivers the events waiting; when none was waiting, sleeps until one arrives or
// the time has passed. For loops that poll the pointer while a button is held, so
// they wait without spinning the processor.
void WaitForEvents(int32_t milliseconds);
// The same without user input (keys, buttons, pointer moves, wheel) or socket
// notifications, so that the windows are drawn while an operation or the start-up
// runs: timers, repaints and expose events are delivered, the rest stays queued in
// its order for the next pass that takes it. With a time given, the pass lasts about
// that long (sleeping out what is left once nothing waits), never longer; without
// one it returns once the waiting events are delivered.
void ProcessPendingEventsWithoutInput(int32_t milliseconds = 0);

// The system's repaint requests: a window asked to be redrawn notes one, the tick
// takes them. True when one was waiting (and is now taken).
void NoteUpdateRequest();
bool TakeUpdateRequest();

// The user's interface languages, most preferred first, as BCP 47 names ("en-US",
// "zh-Hans-CN"), from the system's locale settings.
std::vector<std::u16string> PreferredUILanguages();

} // namespace platform
