#include "bee_support.h"

#include "bee/bee_model.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A named pipe called "bee.bmp" is no picture: it is refused at once with the usual alert,
// never waited on. The alarm ends the test, rather than the suite's time-out, if it hangs.
TEST(BeeTextures, APipeNamedLikeATextureGivesTheAlertWithoutWaiting) {
    TextureFolder folder(distinctTextures());
    const std::string pipe = folder.path() + "/bee.bmp";
    ASSERT_EQ(unlink(pipe.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ScriptedDialogs dialogs;
    alarm(5);
    initBee();
    alarm(0);
    EXPECT_EQ(dialogs.alerts, std::vector<std::string>{"Can't load bitmap file"});
    EXPECT_EQ(beeView()->bodyImage, nullptr);
}

}  // namespace
