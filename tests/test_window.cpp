// The program's start-up when no frame can be drawn: the context is refused, cannot be made
// current, or is lost before the renderer is set up.
#include "app/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gl_control.h"
#include "platform/window.h"

namespace {

// One line on standard error and status 1, as without a display, instead of a loop that spins
// with no frame and no word. Each start runs in a child that is stopped if it hangs.
TEST(StartUpWithoutDrawing, SaysWhyInOneLineAndExitsWithOne) {
    struct Case {
        platform::ContextFault fault;
        const char* says;
    };
    const Case cases[] = {
        {platform::ContextFault::notCreated, "no OpenGL context could be created"},
        {platform::ContextFault::notMadeCurrent, "the OpenGL context could not be made current"},
        {platform::ContextFault::lostOnceCurrent, "the renderer found no OpenGL context to set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EXIT(
            {
                alarm(20);
                platform::injectContextFault(c.fault);
                int status = winMain();
                platform::closeWindowSystem();
                std::exit(status);
            },
            testing::ExitedWithCode(1),
            std::string("^lightcycle cannot draw: ") + c.says + "[^\n]*\n$");
    }
}

} // namespace
