// The viewer tests load pictures by extension, as the program does after registering its formats.

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/codecs/QvGifGraphic.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/codecs/QvPngGraphic.h"

#include <gtest/gtest.h>

namespace {

class ViewerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        RegisterQvBmpGraphic();
        RegisterQvGifGraphic();
        RegisterQvJpegGraphic();
        RegisterQvPngGraphic();
    }
    void TearDown() override
    {
        UnregisterQvPngGraphic();
        UnregisterQvJpegGraphic();
        UnregisterQvGifGraphic();
        UnregisterQvBmpGraphic();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

} // namespace
