// The shortcuts the live widgets take when painting must not change what is
// drawn: numbers from cached glyphs give drawText's pixels, and a trace drawn
// with merged segments passes within its tolerance of every point.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

#include "app/qt/qt_widgets.h"
#include "tests/qt/qt_fixture.h"

namespace lq::qt {
namespace {

QImage Drawn(const QFont& font, const std::function<void(QPainter&)>& draw) {
    QImage img(90, 36, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x10, 0x10));
    draw(p);
    return img;
}

TEST(NumberTextTest, DrawsTheSamePixelsAsDrawText) {
    TestApp();
    NumberText cached;  // one object across fonts: a font change must be noticed
    int compared = 0;
    for (const bool bold : {false, true}) {
        for (const double points : {8.0, 9.5, 11.0}) {
            QFont font;
            font.setPointSizeF(points);
            font.setBold(bold);
            for (const char* text :
                 {"4611", "-12.50", "0.00", "3900", "+7", "1 024", "1e+05", "nan", ""}) {
                for (const int align : {int(Qt::AlignRight | Qt::AlignVCenter), int(Qt::AlignLeft),
                                        int(Qt::AlignHCenter | Qt::AlignBottom)}) {
                    // Fractional rectangles as the widgets' insets give.
                    const QRectF r(4.5, 2.5, 70, 25.5);
                    const QString s = QString::fromLatin1(text);
                    const QImage want = Drawn(font, [&](QPainter& p) { p.drawText(r, align, s); });
                    const QImage got =
                        Drawn(font, [&](QPainter& p) { cached.Draw(p, r, align, s); });
                    EXPECT_TRUE(got == want) << '"' << text << "\" at " << points << " pt"
                                             << (bold ? " bold" : "") << ", alignment " << align;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// The vertical distance of (x, y) from the polyline the segments draw.
double Distance(const std::vector<QLineF>& segs, const QPointF& pt) {
    double best = HUGE_VAL;
    for (const QLineF& l : segs) {
        if (pt.x() < l.x1() - 1e-9 || pt.x() > l.x2() + 1e-9) continue;
        const double t = l.dx() > 0 ? (pt.x() - l.x1()) / l.dx() : 0;
        best = std::min(best, std::fabs(l.y1() + t * l.dy() - pt.y()));
    }
    return best;
}

TEST(TraceSegmentsTest, MergesOnlyWhatStaysWithinTheTolerance) {
    constexpr double kTol = 0.2;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> small(-0.09, 0.09);
    struct Case {
        const char* what;
        std::function<double(int)> y;
        int segments;  // expected count, or -1: only the tolerance is checked
    } cases[] = {
        {"level", [](int) { return 50.0; }, 1},
        {"ramp", [](int i) { return 10 + 0.7 * i; }, 1},
        {"one step", [](int i) { return i < 40 ? 20.0 : 80.0; }, 3},
        {"noise well within the tolerance", [&](int) { return 50 + small(rng); }, 1},
        {"zigzag of a pixel", [](int i) { return i % 2 ? 51.0 : 50.0; }, 99},
        {"sine", [](int i) { return 60 + 40 * std::sin(i * 0.2); }, -1},
        {"noise of a few pixels", [&](int) { return 50 + 8 * small(rng); }, -1},
    };
    for (const Case& c : cases) {
        std::vector<QPointF> pts;
        for (int i = 0; i < 100; ++i) pts.emplace_back(30 + 2.43 * i, c.y(i));
        std::vector<QLineF> segs;
        TraceSegments(pts.data(), static_cast<int>(pts.size()), kTol, segs);
        if (c.segments >= 0) {
            EXPECT_EQ(static_cast<int>(segs.size()), c.segments) << c.what;
        }
        ASSERT_FALSE(segs.empty()) << c.what;
        // One unbroken polyline from the first point to the last...
        EXPECT_EQ(segs.front().p1(), pts.front()) << c.what;
        EXPECT_EQ(segs.back().p2(), pts.back()) << c.what;
        for (size_t k = 1; k < segs.size(); ++k)
            EXPECT_EQ(segs[k].p1(), segs[k - 1].p2()) << c.what;
        // ...that no point of the trace leaves by more than the tolerance.
        double worst = 0;
        for (const QPointF& p : pts) worst = std::max(worst, Distance(segs, p));
        EXPECT_LE(worst, kTol + 1e-9) << c.what;
    }
    // Too few points for a line, and points that do not advance.
    std::vector<QLineF> segs;
    const QPointF one[] = {{5, 5}};
    TraceSegments(one, 1, kTol, segs);
    EXPECT_TRUE(segs.empty());
    const QPointF still[] = {{5, 5}, {5, 9}, {5, 5}};
    TraceSegments(still, 3, kTol, segs);
    EXPECT_EQ(segs.size(), 2u);
}

}  // namespace
}  // namespace lq::qt
