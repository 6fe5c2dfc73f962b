/*
 * Checks the geometry value types and how a view's frame, bounds, centre and transform relate.
 * Rect holds an origin and a size, and contains excludes the right edge. A view's frame follows
 * from its bounds size, centre and transform, so setting the frame under a scale stores an
 * unscaled bounds size. The conversion checks map points through a scrolled bounds origin and
 * through a scale applied about a view's centre.
 */
#include "ui/Geometry.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;

TEST(Geometry, RectHelpersAndFormatting)
{
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_TRUE(r.contains(Point{10, 20}));
    EXPECT_FALSE(r.contains(Point{40, 30})); // right edge is outside
    // r spans x 10..40 and y 20..60, so its overlap with a rect starting at (30,50) is 10×10.
    EXPECT_EQ(r.intersection(Rect(30, 50, 100, 100)), Rect(30, 50, 10, 10));
    EXPECT_TRUE(r.intersection(Rect(100, 100, 1, 1)).isEmpty());
    // Insets run top, left, bottom, right: x 10+2, y 20+1, width 30−2−4, height 40−1−3.
    EXPECT_EQ(r.inset(EdgeInsets{1, 2, 3, 4}), Rect(12, 21, 24, 36));
    EXPECT_EQ(toString(Rect(0, 46.5, 375, 1.0 / 3)), "(0, 46.5, 375, 0.333)");
    EXPECT_EQ(formatNumber(-0.0001), "0");
    auto t = AffineTransform::scale(2, 3).concat(AffineTransform::translation(5, 7));
    // The scale applies first, then the translation: (1·2 + 5, 1·3 + 7) = (7, 10).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{7, 10}));
    Point back = t.inverted().apply(Point{7, 10});
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
}

TEST(Geometry, FrameUnderAScaleIsTheTransformedBoundingBox)
{
    auto view = std::make_shared<View>(Rect(0, 0, 300, 600));
    view->setCenter({30, 300});
    view->setTransform(AffineTransform::scale(0.8, 0.8));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 300, 600));
    EXPECT_EQ(view->center(), (Point{30, 300}));
    Rect f = view->frame();
    // 0.8 of 300×600 is 240×480, centred on the unchanged centre (30, 300).
    EXPECT_DOUBLE_EQ(f.width(), 240);
    EXPECT_DOUBLE_EQ(f.height(), 480);
    EXPECT_DOUBLE_EQ(f.midX(), 30);
    EXPECT_DOUBLE_EQ(f.midY(), 300);

    // Setting the frame under the scale reads back what was set.
    view->setFrame(Rect(0, 0, 80, 40));
    // An 80×40 frame under a 0.8 scale needs 100×50 bounds, and the centre becomes (40, 20).
    EXPECT_DOUBLE_EQ(view->bounds().width(), 100);
    EXPECT_DOUBLE_EQ(view->bounds().height(), 50);
    EXPECT_EQ(view->frame(), Rect(0, 0, 80, 40));

    view->setTransform(AffineTransform::identity());
    // Without the scale, 100×50 bounds around centre (40, 20) put the origin at (−10, −5).
    EXPECT_EQ(view->frame(), Rect(-10, -5, 100, 50));
}

TEST(Geometry, ConvertsThroughBoundsOriginsAndScales)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    auto scroller = std::make_shared<View>(Rect(0, 100, 375, 300));
    scroller->setBounds(Rect(0, 50, 375, 300)); // scrolled down by 50
    auto row = std::make_shared<View>(Rect(10, 60, 100, 20));
    window->addSubview(scroller);
    scroller->addSubview(row);
    // The row's y of 60 inside the scroller, minus the bounds origin of 50, plus the scroller's
    // frame y of 100, gives 110.
    EXPECT_EQ(row->frameInWindow(), Rect(10, 110, 100, 20));
    EXPECT_EQ(row->convertPointTo({0, 0}, nullptr), (Point{10, 110}));
    EXPECT_EQ(window->convertPointTo({10, 110}, row.get()), (Point{0, 0}));
    EXPECT_EQ(row->convertPointFrom({10, 110}, window.get()), (Point{0, 0}));

    scroller->setTransform(AffineTransform::scale(0.5, 0.5)); // about its centre (187.5, 250)
    Point p = row->convertPointTo({0, 0}, nullptr);
    EXPECT_DOUBLE_EQ(p.x, 187.5 + (10 - 187.5) * 0.5);
    // The centre (187.5, 250) stays fixed; the row's origin sits 140 points above it (110 − 250 =
    // 10 − 150), which halves to 70.
    EXPECT_DOUBLE_EQ(p.y, 250 + (10 - 150) * 0.5);
    Point back = row->convertPointFrom(p, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}
