/*
 * Tests a timer that follows a media position and raises an event as each transition point, in
 * milliseconds, is passed. It also tests SetTransitionPoints, which spreads slides evenly over a
 * length in seconds. A fake position that the test moves by hand stands in for the media, and
 * Fired records each event's index and value in order.
 */
#include "playback/QvWndTransitionPointTimer.h"
#include "tests/support/TestSupport.h"

#include <utility>
#include <vector>

namespace {

// A media position that the test moves by hand.
class TFakePosition : public TComponent, public IQvMediaPosition {
public:
    using TComponent::TComponent;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // AddRef and Release always return 1 and free nothing; the object lives on the stack or is
    // deleted by the test.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    double GetDuration() override { return 10; }
    double GetPosition() override { return position; }
    // In seconds; as the 2.9995 case shows, the timer compares it times 1000, rounded, with the
    // points.
    double position = 0;
};

struct Fired {
    std::vector<std::pair<int, int>> points;
    TTransitionPointEvent Handler()
    {
        // Captures this, so the Fired object must outlive the timer's use of the handler.
        return [this](TObject*, int index, int value) { points.emplace_back(index, value); };
    }
};

} // namespace

TEST(TransitionPointTimer, PassedPointsFireOnePerTickInOrder)
{
    TFakePosition position(nullptr);
    TQvWndTransitionPointTimer timer(nullptr);
    Fired fired;
    timer.SetOnTransitionPoint(fired.Handler());
    timer.SetMediaPosition(&position);
    timer.TransitionPoints() = { 1000, 2000, 3000 };
    // At 2.5 s the points 1000 and 2000 have passed but 3000 has not.
    position.position = 2.5;
    timer.Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.points.size() == 1; }));
    // The second passed point needs a tick of its own.
    EXPECT_EQ(fired.points.size(), 1u);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.points.size() == 2; }));
    // 3000 waits for the position.
    testsupport::WaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(fired.points.size(), 2u);
    EXPECT_TRUE(timer.Running());
    position.position = 2.9995; // rounds to 3000 ms
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.points.size() == 3; }));
    EXPECT_EQ(fired.points, (std::vector<std::pair<int, int>> { { 0, 1000 }, { 1, 2000 }, { 2, 3000 } }));
    // Past the last point the timer stops itself.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !timer.Running(); }));
    // After stopping itself the timer is back at the first point.
    EXPECT_EQ(timer.PointIndex(), 0);

    // A restart begins again at the first point.
    fired.points.clear();
    // The position is still past every point, so all three fire again, one per tick, from index 0.
    timer.Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.points.size() == 3; }));
    EXPECT_EQ(fired.points.front(), std::make_pair(0, 1000));
}

TEST(TransitionPointTimer, StopsWithoutHandlerOrWhenItsSourceChanges)
{
    TQvWndTransitionPointTimer timer(nullptr);
    timer.TransitionPoints() = { 1000 };
    // Without a handler or position, Start leaves the timer stopped.
    timer.Start();
    EXPECT_FALSE(timer.Running());

    Fired fired;
    timer.SetOnTransitionPoint(fired.Handler());
    auto* position = new TFakePosition(nullptr);
    timer.SetMediaPosition(position);
    timer.Start();
    EXPECT_TRUE(timer.Running());
    TFakePosition other(nullptr);
    // Changing the source stops a running timer.
    timer.SetMediaPosition(&other);
    EXPECT_FALSE(timer.Running());

    // The timer forgets a position whose component goes away, and stops.
    timer.SetMediaPosition(position);
    timer.Start();
    delete position;
    EXPECT_EQ(timer.MediaPosition(), nullptr);
    EXPECT_FALSE(timer.Running());

    timer.SetMediaPosition(&other);
    timer.Start();
    // Assigning a handler stops a running timer before any tick has fired.
    timer.SetOnTransitionPoint(fired.Handler());
    EXPECT_FALSE(timer.Running());
    EXPECT_TRUE(fired.points.empty());
}

TEST(TransitionPointTimer, PointsSpreadSlidesInSinglePrecision)
{
    TQvWndTransitionPointTimer timer(nullptr);
    // 3600 s over 7 slides gives 3600000 / 7 ≈ 514285.7 ms per slide, and one point between each
    // pair of slides, six in all, each rounded to whole milliseconds.
    SetTransitionPoints(&timer, 3600, 7);
    // Exact arithmetic would give 2571429 for the fifth point.
    EXPECT_EQ(timer.TransitionPoints(), (QList<int> { 514286, 1028571, 1542857, 2057143, 2571428, 3085714 }));
    // 20000 / 5 = 4000 ms apart, so four points for five slides.
    SetTransitionPoints(&timer, 20, 5);
    EXPECT_EQ(timer.TransitionPoints(), (QList<int> { 4000, 8000, 12000, 16000 }));
    // One slide or none leaves no point.
    SetTransitionPoints(&timer, 20, 1);
    EXPECT_TRUE(timer.TransitionPoints().isEmpty());
    SetTransitionPoints(&timer, 20, 0);
    EXPECT_TRUE(timer.TransitionPoints().isEmpty());
}
