// A window turns the trackpad gesture steps that Qt reports into gesture events
// carrying the totals since the gesture began.
#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/Window.h"

namespace {

// QApplication keeps references to the argument count and array it is given, so both are members
// declared before mApp: they are set up first and outlive it.
class QtApp
{
public:
    QtApp() : mApp(mArgc, mArgv) {}

private:
    int mArgc = 1;
    char mName[8] = "test";
    char* mArgv[2] = {mName, nullptr};
    QApplication mApp;
};

// The callback is a plain function, so the events land in a global, which a test must clear before
// it counts.
std::vector<platform::WindowEvent> gGestures;

void Note(void*, const platform::WindowEvent& event)
{
    if (event.kind == platform::WindowEvent::Kind::kGesture)
        gGestures.push_back(event);
}

// Looks the widget up by its object name, so it finds one only after a window was created; the
// caller checks for null.
QWidget* Content()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QWidget* content = top->findChild<QWidget*>(QStringLiteral("content")))
            return content;
    return nullptr;
}

// sendEvent delivers at once, so gGestures is up to date when this returns and the event can live
// on the stack.
void Step(QWidget* content, Qt::NativeGestureType type, double value, QPointF delta = QPointF())
{
    const QPointF at(30, 40);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              content->mapToGlobal(at), value, delta);
    QApplication::sendEvent(content, &event);
}

} // namespace

TEST(WindowGestures, StepsAddUpToTotalsBetweenBeginAndEnd)
{
    QtApp app;
    gGestures.clear();
    platform::Window::Callbacks callbacks;
    callbacks.event = &Note;
    std::unique_ptr<platform::Window> window = platform::Window::Create(200, 150, callbacks);
    ASSERT_NE(window, nullptr);
    QWidget* content = Content();
    ASSERT_NE(content, nullptr);

    Step(content, Qt::BeginNativeGesture, 0.0);
    Step(content, Qt::ZoomNativeGesture, 0.25);
    Step(content, Qt::RotateNativeGesture, 10.0);
    Step(content, Qt::ZoomNativeGesture, -0.2);
    Step(content, Qt::PanNativeGesture, 0.0, QPointF(3.0, -1.5));
    Step(content, Qt::SmartZoomNativeGesture, 1.0); // no view meaning: nothing
    Step(content, Qt::RotateNativeGesture, 5.0);
    Step(content, Qt::EndNativeGesture, 0.0);
    // Eight steps, seven events: the smart zoom gives none.
    ASSERT_EQ(gGestures.size(), 7u);
    std::vector<int32_t> phases;
    for (const auto& g : gGestures)
        phases.push_back(g.gesturePhase);
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 2}));
    const platform::WindowEvent& end = gGestures.back();
    // Zoom steps multiply as 1 + value: 0.25 and -0.2 give 1.25 * 0.8 = 1.0, where adding them
    // would give 1.05.
    EXPECT_DOUBLE_EQ(end.gestureScale, 1.25 * 0.8);
    EXPECT_DOUBLE_EQ(end.gestureRotation, 15.0);
    EXPECT_DOUBLE_EQ(end.gesturePanX, 3.0);
    EXPECT_DOUBLE_EQ(end.gesturePanY, -1.5);
    const QPoint global = content->mapToGlobal(QPoint(30, 40));
    EXPECT_DOUBLE_EQ(end.globalX, global.x());
    EXPECT_DOUBLE_EQ(end.globalY, global.y());

    // A step with no begin before it begins a new gesture from the start values.
    gGestures.clear();
    Step(content, Qt::ZoomNativeGesture, 1.0);
    // The lone zoom yields two events, a begin with phase 0 and then the step itself, scaled 1 +
    // 1.0 = 2.0 with the earlier rotation of 15 forgotten.
    ASSERT_EQ(gGestures.size(), 2u);
    EXPECT_EQ(gGestures[0].gesturePhase, 0);
    EXPECT_DOUBLE_EQ(gGestures[1].gestureScale, 2.0);
    EXPECT_DOUBLE_EQ(gGestures[1].gestureRotation, 0.0);
    // An end with no gesture going says nothing more.
    Step(content, Qt::EndNativeGesture, 0.0);
    Step(content, Qt::EndNativeGesture, 0.0);
    // Two events from the zoom and one from the first end; the second end adds nothing.
    EXPECT_EQ(gGestures.size(), 3u);
}
