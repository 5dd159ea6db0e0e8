// The viewer tests load GIF and BMP files by extension, as the program does after registering its
// formats.

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/codecs/QvGifGraphic.h"

#include <gtest/gtest.h>

namespace {

class ViewerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        RegisterQvBmpGraphic();
        RegisterQvGifGraphic();
    }
    void TearDown() override
    {
        UnregisterQvGifGraphic();
        UnregisterQvBmpGraphic();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

} // namespace
