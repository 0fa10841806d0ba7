#include "app/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ids.h"

namespace lq::qt {

QColor ToColor(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool Backdrop::Valid(const QWidget* w) const {
    const qreal dpr = w->devicePixelRatioF();
    return valid_ && image_.size() == (QSizeF(w->size()) * dpr).toSize() &&
           image_.devicePixelRatio() == dpr;
}

namespace {
// The plain colour the widget's surroundings show through it: that of the
// nearest window or self-filling ancestor (panels paint nothing of their own),
// provided no sibling lies under the widget. Invalid when it cannot be known.
QColor ColourUnder(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent) return QColor();
    for (const QObject* o : parent->children()) {
        if (o == w) break;  // children are listed bottom first
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (sibling && sibling->isVisible() && sibling->geometry().intersects(w->geometry()))
            return QColor();
    }
    for (const QWidget* a = parent; a; a = a->parentWidget()) {
        if (!a->isWindow() && !a->autoFillBackground()) continue;
        const QBrush b = a->palette().brush(a->backgroundRole());
        return b.style() == Qt::SolidPattern && b.color().alpha() == 255 ? b.color() : QColor();
    }
    return QColor();
}
}  // namespace

bool Backdrop::Renew(QWidget* w) {
    if (Valid(w)) return false;
    const qreal dpr = w->devicePixelRatioF();
    const QSize pixels = (QSizeF(w->size()) * dpr).toSize();
    // Opaque when the surroundings are a plain colour: the picture then
    // covers the widget, nothing under it is painted, and each frame is a
    // straight copy of rows.
    const QColor under = ColourUnder(w);
    opaque_ = under.isValid();
    const QImage::Format format =
        opaque_ ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (image_.size() != pixels || image_.format() != format) image_ = QImage(pixels, format);
    image_.setDevicePixelRatio(dpr);
    // Fonts given in points come out in the widget's size.
    image_.setDotsPerMeterX(qRound(w->logicalDpiX() / 0.0254));
    image_.setDotsPerMeterY(qRound(w->logicalDpiY() / 0.0254));
    image_.fill(opaque_ ? under : QColor(Qt::transparent));
    if (w->testAttribute(Qt::WA_OpaquePaintEvent) != opaque_) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
        w->update();  // this frame was begun under the other assumption
    }
    valid_ = true;
    ++renewals;
    return true;
}

// One rectangle of the region at a time: each copy then has a plain
// rectangular clip, which the raster engine serves as a copy of rows rather
// than as spans to blend.
void Backdrop::Draw(QPainter& p, const QRegion& region) const {
    p.save();
    for (const QRect& r : region) {
        p.setClipRect(r);
        p.drawImage(QPointF(0, 0), image_);
    }
    p.restore();
}

namespace {
// What a widget's look depends on besides its own values and size.
bool LooksChanged(const QEvent* e) {
    switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            return true;
        default:
            return false;
    }
}
}  // namespace

// ---- numbers --------------------------------------------------------------------------

bool NumberText::Prepare(const QFont& font) {
    if (prepared_ && font == font_) return usable_;
    prepared_ = true;
    font_ = font;
    raw_ = QRawFont::fromFont(font);
    usable_ = raw_.isValid();
    if (!usable_) return false;
    const QList<quint32> g = raw_.glyphIndexesForString(QString::fromLatin1(kChars));
    const QList<QPointF> adv = raw_.advancesForGlyphIndexes(g);
    usable_ = g.size() == 14 && adv.size() == 14;
    for (qsizetype i = 0; usable_ && i < 14; ++i) {
        glyph_[i] = g[i];
        advance_[i] = adv[i].x();
        if (g[i] == 0) usable_ = false;  // drawText would fall back to another font
    }
    const QFontMetricsF fm(font);
    ascent_ = fm.ascent();
    height_ = fm.height();
    return usable_;
}

void NumberText::Draw(QPainter& p, const QRectF& r, int alignment, const QString& text) {
    if (!Prepare(p.font())) {
        p.drawText(r, alignment, text);
        return;
    }
    glyphs_.clear();
    positions_.clear();
    qreal width = 0;
    for (const QChar c : text) {
        const char* at = c.unicode() < 128 && c.unicode() != 0
                             ? std::strchr(kChars, static_cast<char>(c.unicode()))
                             : nullptr;
        if (!at) {
            p.drawText(r, alignment, text);
            return;
        }
        const auto k = static_cast<size_t>(at - kChars);
        glyphs_.push_back(glyph_[k]);
        positions_.push_back(QPointF(width, 0));
        width += advance_[k];
    }
    qreal x = r.left();
    if (alignment & Qt::AlignRight)
        x = r.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = r.left() + (r.width() - width) / 2;
    qreal y = r.top() + ascent_;
    if (alignment & Qt::AlignVCenter)
        y = r.top() + (r.height() - height_) / 2 + ascent_;
    else if (alignment & Qt::AlignBottom)
        y = r.bottom() - height_ + ascent_;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    p.drawGlyphRun(QPointF(x, y), run);
}

// ---- repaint coalescing ------------------------------------------------------------

Repainter::Repainter(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    sinceFrame_.start();
    dirty_.reserve(64);
    connect(&timer_, &QTimer::timeout, this, &Repainter::Flush);
}

// Widgets deleted later (a panel discarded inside its own callback) must not
// reach back into a repainter that is gone.
Repainter::~Repainter() {
    for (Repaintable* w : dirty_) w->dirty_ = false;
}

void Repainter::MarkDirty(Repaintable* w) {
    w->dirty_ = true;
    dirty_.push_back(w);
    if (!timer_.isActive()) {
        const qint64 wait = std::max<qint64>(kFrameMs - sinceFrame_.elapsed(), 0);
        timer_.start(static_cast<int>(wait) + kLateMs);
    }
}

void Repainter::Forget(Repaintable* w) {
    dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), w), dirty_.end());
}

void Repainter::Flush() {
    timer_.stop();
    sinceFrame_.start();
    for (Repaintable* w : dirty_) {
        w->dirty_ = false;
        w->Repaint();
    }
    dirty_.clear();
}

Repaintable::~Repaintable() {
    if (dirty_ && repainter_) repainter_->Forget(this);
}

namespace {

const QColor kPlotBackground(0xFB, 0xFB, 0xF8);
const QColor kGridColor(0xD8, 0xD8, 0xD8);
const QColor kAxisText(0x30, 0x30, 0x30);

// A tick step of 1, 2 or 5 times a power of ten giving at most `maxTicks` intervals.
double NiceStep(double span, int maxTicks) {
    if (!(span > 0) || !std::isfinite(span)) return 1;
    const double raw = span / maxTicks;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

QString TickLabel(double v, double step) {
    if (std::fabs(v) < step * 1e-6) v = 0;
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::number(v, 'f', std::min(decimals, 6));
}

// Title, plot background, grid and tick labels. Returns the plot frame. A
// square plot area (centred in the room there is) shows equal axis spans at
// equal lengths, so circles stay round.
PlotFrame PaintAxes(QPainter& p, const QRect& r, const QString& title, double xMin, double xMax,
                    double yMin, double yMax, bool xLabels, bool square = false) {
    QFont small = p.font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.5));
    p.setFont(small);
    const QFontMetrics fm(small);
    const int th = fm.height();
    PlotFrame f{QRectF(r.left() + fm.horizontalAdvance(QStringLiteral("-00000")) + 6,
                       r.top() + th + 4, 0, 0),
                xMin, xMax, yMin, yMax};
    // Room for half of the last tick label on the right.
    f.plot.setRight(r.right() -
                    (xLabels ? fm.horizontalAdvance(QStringLiteral("00000")) / 2 + 4 : 8));
    f.plot.setBottom(r.bottom() - (xLabels ? th + 4 : 6));
    if (square) {
        const double side = std::max(std::min(f.plot.width(), f.plot.height()), 1.0);
        f.plot.translate((f.plot.width() - side) / 2, (f.plot.height() - side) / 2);
        f.plot.setSize(QSizeF(side, side));
    }
    if (!(f.xMax > f.xMin)) f.xMax = f.xMin + 1;
    if (!(f.yMax > f.yMin)) f.yMax = f.yMin + 1;

    QFont bold = small;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(kAxisText);
    p.drawText(QRectF(f.plot.left(), f.plot.top() - th - 4, f.plot.width(), th + 2),
               Qt::AlignCenter, title);
    p.setFont(small);

    p.fillRect(f.plot, kPlotBackground);
    const double xs = NiceStep(f.xMax - f.xMin, 5), ys = NiceStep(f.yMax - f.yMin, 5);
    for (double v = std::ceil(f.xMin / xs) * xs; v <= f.xMax + xs * 1e-9; v += xs) {
        const double x = f.X(v);
        p.setPen(kGridColor);
        p.drawLine(QPointF(x, f.plot.top()), QPointF(x, f.plot.bottom()));
        if (!xLabels) continue;
        p.setPen(kAxisText);
        p.drawText(QRectF(x - 40, f.plot.bottom() + 2, 80, th), Qt::AlignHCenter | Qt::AlignTop,
                   TickLabel(v, xs));
    }
    for (double v = std::ceil(f.yMin / ys) * ys; v <= f.yMax + ys * 1e-9; v += ys) {
        const double y = f.Y(v);
        p.setPen(kGridColor);
        p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        p.setPen(kAxisText);
        p.drawText(QRectF(r.left(), y - th / 2.0, f.plot.left() - r.left() - 4, th),
                   Qt::AlignRight | Qt::AlignVCenter, TickLabel(v, ys));
    }
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(f.plot);
    return f;
}

}  // namespace

// ---- numeric display ---------------------------------------------------------------------

NumericDisplay::NumericDisplay(QWidget* parent, Repainter* r)
    : QFrame(parent), Repaintable(this, r) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
}

void NumericDisplay::changeEvent(QEvent* e) {
    if (LooksChanged(e)) backdrop_.Invalidate();
    QFrame::changeEvent(e);
}

void NumericDisplay::paintEvent(QPaintEvent* e) {
    ++paints;
    const QRect r = contentsRect();
    if (backdrop_.Renew(this)) {
        QPainter bp(&backdrop_.Image());
        const bool dim = !isEnabled() || stale_;
        bp.fillRect(r, dim ? QColor(0xEE, 0xEE, 0xEE) : QColor(0xFF, 0xFF, 0xFF));
        drawFrame(&bp);
    }
    QPainter p(this);
    backdrop_.Draw(p, e->region());
    p.setPen(isEnabled() && !stale_ ? QColor(0x10, 0x10, 0x10) : QColor(0x90, 0x90, 0x90));
    text_.Draw(p, r.adjusted(4, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(value_, 'f', std::clamp(precision_, 0, 15)));
}

// ---- bar -------------------------------------------------------------------------------

BarWidget::BarWidget(QWidget* parent, Repainter* r, double min, double max, QColor fill)
    : QWidget(parent), Repaintable(this, r), min_(min), max_(max), fill_(fill) {
    // Every pixel is painted here: nothing behind the bar needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect BarWidget::Inside() const {
    return rect().adjusted(1, 1, -1, -1);
}

// A new value changes what lies inside the border only.
void BarWidget::Repaint() {
    const QRect inside = Inside();
    update(inside.isEmpty() ? rect() : inside);
}

void BarWidget::paintEvent(QPaintEvent* e) {
    ++paints;
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRect inside = Inside();
    const bool border = inside.isEmpty() || !inside.contains(e->rect());
    p.fillRect(border ? rect() : inside, QColor(0x2A, 0x2A, 0x2A));
    const double span = max_ > min_ ? max_ - min_ : 1;
    const double frac = std::clamp((value_ - min_) / span, 0.0, 1.0);
    QRectF bar = r.adjusted(2, 2, -2, -2);
    const bool vertical = height() > width();
    if (vertical)
        bar.setTop(bar.bottom() - bar.height() * frac);
    else
        bar.setWidth(bar.width() * frac);
    const bool dim = !isEnabled() || stale_;
    p.fillRect(bar, dim ? fill_.lighter(160) : fill_);
    if (border) {
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.drawRect(r);
    }
    if (!vertical) {
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(dim ? QColor(0x90, 0x90, 0x90) : QColor(Qt::white));
        text_.Draw(p, r.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(value_, 'f', 0));
    }
}

// ---- graph -------------------------------------------------------------------------------

GraphWidget::GraphWidget(QWidget* parent, Repainter* r, const QString& title)
    : QWidget(parent), Repaintable(this, r), title_(title) {
    arcs_.reserve(256);
}

void GraphWidget::changeEvent(QEvent* e) {
    if (LooksChanged(e)) backdrop_.Invalidate();
    QWidget::changeEvent(e);
}

// Frame, grid, labels, title and circles: drawn only when the circles, the
// ranges, the size or the look changed.
void GraphWidget::PaintBackground() {
    QPainter p(&backdrop_.Image());
    p.setFont(font());
    p.setRenderHint(QPainter::Antialiasing);
    frame_ = PaintAxes(p, rect(), title_, xMin_, xMax_, yMin_, yMax_, true, true);
    const QRectF clip = frame_.plot.adjusted(1, 1, -1, -1);
    p.setClipRect(clip);
    p.setBrush(Qt::NoBrush);
    // Wide enough for the outline's half width and its antialiased edge.
    const QRectF visible = clip.adjusted(-2, -2, 2, 2);
    for (const Arc& a : arcs_) {
        const QRectF box =
            QRectF(QPointF(frame_.X(a.x1), frame_.Y(a.y1)), QPointF(frame_.X(a.x2), frame_.Y(a.y2)))
                .normalized();
        // Clipped away entirely: not worth stroking.
        if (!box.adjusted(-2, -2, 2, 2).intersects(visible)) continue;
        p.setPen(QPen(ToColor(a.outline), 1.6));
        if (a.fill <= 0xFFFFFF) {
            p.setBrush(ToColor(a.fill));
            p.drawPie(box, a.start * 16 / 10, a.span * 16 / 10);
            p.setBrush(Qt::NoBrush);
        } else if (box.width() < 1.5 && box.height() < 1.5) {
            p.drawPoint(box.center());
        } else {
            p.drawArc(box, a.start * 16 / 10, a.span * 16 / 10);
        }
    }
}

// The pixels the cursor at (x, y) touches: the two lines of the crosshair and
// the ring, each with a pixel to spare for antialiasing.
QRegion GraphWidget::CursorRegion(double x, double y) const {
    const QRectF& r = frame_.plot;
    const QPointF c(frame_.X(x), frame_.Y(y));
    constexpr double kLine = 2, kRing = 7;
    QRegion out(QRectF(r.left(), c.y() - kLine, r.width(), 2 * kLine).toAlignedRect());
    out += QRectF(c.x() - kLine, r.top(), 2 * kLine, r.height()).toAlignedRect();
    out += QRectF(c.x() - kRing, c.y() - kRing, 2 * kRing, 2 * kRing).toAlignedRect();
    return out & r.toAlignedRect();
}

QRegion GraphWidget::PendingRegion() const {
    if (!backdrop_.Valid(this)) return QRegion(rect());
    return CursorRegion(paintedX_, paintedY_) + CursorRegion(cx_, cy_);
}

// Where the cursor at (x, y) lands in whole pixels: the crosshair's row and
// column and the ring's corner, all that decides the cursor's pixels.
GraphWidget::CursorPixels GraphWidget::PixelsOf(double x, double y) const {
    const double px = frame_.X(x), py = frame_.Y(y);
    return {std::floor(px), std::floor(py), std::round(px - kRingBox / 2.0),
            std::round(py - kRingBox / 2.0)};
}

void GraphWidget::Repaint() {
    // A measurement's noise moves the cursor by less than a pixel: then the
    // screen would show the same pixels again, and nothing is painted.
    if (!restyled_ && backdrop_.Valid(this) && PixelsOf(cx_, cy_) == PixelsOf(paintedX_, paintedY_))
        return;
    update(PendingRegion());
}

void GraphWidget::paintEvent(QPaintEvent* e) {
    ++paints;
    if (backdrop_.Renew(this)) PaintBackground();
    QPainter p(this);
    backdrop_.Draw(p, e->region());
    // The cursor: a crosshair over the whole plot and a ring at the live point.
    p.setClipRect(frame_.plot.adjusted(1, 1, -1, -1));
    paintedX_ = cx_;
    paintedY_ = cy_;
    restyled_ = false;
    const CursorPixels at = PixelsOf(cx_, cy_);
    const QColor cursor = stale_ ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x00, 0x66, 0xCC);
    // Axis-parallel one-pixel lines on pixel centres: antialiasing would only
    // smear them over two rows, and without it the dashes are drawn directly.
    const double lx = at.lineX + 0.5, ly = at.lineY + 0.5;
    p.setPen(QPen(cursor, 1, Qt::DashLine));
    p.drawLine(QPointF(frame_.plot.left(), ly), QPointF(frame_.plot.right(), ly));
    p.drawLine(QPointF(lx, frame_.plot.top()), QPointF(lx, frame_.plot.bottom()));
    // The ring is the same picture every frame.
    const qreal dpr = devicePixelRatioF();
    if (ring_.isNull() || ring_.devicePixelRatio() != dpr || ringStale_ != stale_) {
        ringStale_ = stale_;
        const int side = static_cast<int>(std::ceil(kRingBox * dpr));
        ring_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        ring_.setDevicePixelRatio(dpr);
        ring_.fill(Qt::transparent);
        QPainter rp(&ring_);
        rp.setRenderHint(QPainter::Antialiasing);
        rp.setPen(QPen(cursor, 2));
        rp.drawEllipse(QPointF(kRingBox / 2.0, kRingBox / 2.0), 4, 4);
    }
    p.drawImage(QPointF(at.ringX, at.ringY), ring_);
}

// ---- strip chart -----------------------------------------------------------------------

StripChart::StripChart(QWidget* parent, Repainter* r, const QString& title,
                       std::vector<QColor> traces, double yMin, double yMax)
    : QWidget(parent),
      Repaintable(this, r),
      title_(title),
      colors_(std::move(traces)),
      yMin_(yMin),
      yMax_(yMax) {
    if (colors_.empty()) colors_ = {Qt::red, QColor(0, 170, 0), Qt::blue};
    SetPointsPerScreen(100);
}

void StripChart::SetPointsPerScreen(int points) {
    if (points < 2) points = 2;
    if (points == pps_) return;
    pps_ = points;
    buf_.assign(static_cast<size_t>(pps_) * colors_.size(), 0.0);
    head_ = filled_ = 0;
    points_.reserve(static_cast<size_t>(pps_));
    backdrop_.Invalidate();  // the horizontal axis spans the points
    Touch();
}

// Called with the whole history on every live record, so it stays a plain
// copy: the ring keeps the points interleaved as they come, and points that
// would scroll out at once are skipped.
void StripChart::Append(const double* values, int count) {
    const int traces = static_cast<int>(colors_.size());
    if (traces == 0 || count < traces) return;
    int points = count / traces;
    int head = head_;
    if (points > pps_) {
        const int skipped = points - pps_;
        values += static_cast<size_t>(skipped) * traces;
        head = (head + skipped) % pps_;
        points = pps_;
    }
    // In at most two runs, up to and from the ring's end.
    const size_t stride = static_cast<size_t>(traces);
    const int first = std::min(points, pps_ - head);
    std::copy_n(values, first * stride, buf_.data() + head * stride);
    std::copy_n(values + first * stride, (points - first) * stride, buf_.data());
    head_ = (head + points) % pps_;
    filled_ = std::min(pps_, filled_ + points);
    Touch();
}

double StripChart::At(int trace, int i) const {
    const int start = (head_ - filled_ + pps_) % pps_;
    return buf_[static_cast<size_t>((start + i) % pps_) * colors_.size() + trace];
}

void StripChart::changeEvent(QEvent* e) {
    if (LooksChanged(e)) backdrop_.Invalidate();
    QWidget::changeEvent(e);
}

void TraceSegments(const QPointF* points, int count, double tolerance, std::vector<QLineF>& out) {
    out.clear();
    if (count < 2) return;
    // For the run from `anchor`, [lo, hi] are the slopes that keep every
    // point passed within the tolerance; a point outside them ends the run at
    // the point before it.
    QPointF anchor = points[0], last = points[0];
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (int i = 1; i < count; ++i) {
        const QPointF next = points[i];
        double dx = next.x() - anchor.x();
        const double slope = dx > 0 ? (next.y() - anchor.y()) / dx : std::nan("");
        if (!(slope >= lo && slope <= hi) && i > 1) {
            out.emplace_back(anchor, last);
            anchor = last;
            dx = next.x() - anchor.x();
            lo = -HUGE_VAL;
            hi = HUGE_VAL;
        }
        if (dx > 0) {
            lo = std::max(lo, (next.y() - tolerance - anchor.y()) / dx);
            hi = std::min(hi, (next.y() + tolerance - anchor.y()) / dx);
        } else {
            lo = hi = std::nan("");  // not to the right: the next point starts anew
        }
        last = next;
    }
    out.emplace_back(anchor, last);
}

void StripChart::Repaint() {
    if (!backdrop_.Valid(this))
        update();
    else if (!PaintedTracesHold())
        update(frame_.plot.toAlignedRect());
}

void StripChart::TracePoints(int t) {
    // The newest point sits at the right edge; older ones scroll to the left.
    const int offset = pps_ - filled_;
    points_.clear();
    for (int i = 0; i < filled_; ++i)
        points_.emplace_back(frame_.X(offset + i), frame_.Y(At(t, i)));
}

// A steady signal with noise below a fifth of a pixel scrolls by without any
// visible change, so the plot is not painted again for it.
bool StripChart::PaintedTracesHold() {
    if (!paintedWhole_ || painted_.size() != colors_.size()) return false;
    for (int t = 0; t < static_cast<int>(colors_.size()); ++t) {
        const std::vector<QLineF>& segs = painted_[t];
        if (filled_ < 2) {
            if (!segs.empty()) return false;
            continue;
        }
        if (segs.empty()) return false;
        TracePoints(t);
        // The segments run from left to right, each starting where the last ended.
        size_t k = 0;
        for (const QPointF& pt : points_) {
            while (k + 1 < segs.size() && pt.x() > segs[k].x2()) ++k;
            const QLineF& s = segs[k];
            if (pt.x() < s.x1() || pt.x() > s.x2()) return false;
            const double dx = s.x2() - s.x1();
            const double y = dx > 0 ? s.y1() + (s.y2() - s.y1()) * (pt.x() - s.x1()) / dx : s.y1();
            if (!(std::fabs(pt.y() - y) <= kTraceTolerance)) return false;
        }
    }
    return true;
}

void StripChart::paintEvent(QPaintEvent* e) {
    ++paints;
    if (backdrop_.Renew(this)) {
        QPainter bp(&backdrop_.Image());
        bp.setFont(font());
        bp.setRenderHint(QPainter::Antialiasing);
        frame_ = PaintAxes(bp, rect(), title_, 0, pps_ - 1, yMin_, yMax_, true);
    }
    QPainter p(this);
    backdrop_.Draw(p, e->region());
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(frame_.plot.adjusted(1, 1, -1, -1));
    // Each trace is drawn as separate segments with square caps, which the
    // rasterizer fills directly; a polyline would go through the general
    // stroker and compute its joins on every frame.
    painted_.resize(colors_.size());
    for (int t = 0; t < static_cast<int>(colors_.size()); ++t) {
        std::vector<QLineF>& segs = painted_[t];
        segs.clear();
        if (filled_ < 2) continue;
        TracePoints(t);
        TraceSegments(points_.data(), filled_, kTraceTolerance, segs);
        p.setPen(QPen(colors_[t], 1.6, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(segs.data(), static_cast<int>(segs.size()));
    }
    // When part of the plot kept older traces, the next change paints it all.
    paintedWhole_ = (QRegion(frame_.plot.toAlignedRect()) - e->region()).isEmpty();
}

// ---- decoration and panel ----------------------------------------------------------------

void Decoration::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ToColor(frame_), 1));
    p.setBrush(Qt::NoBrush);
    if (height() <= 3 || width() <= 3) {
        p.fillRect(rect(), ToColor(frame_));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.drawRoundedRect(r, 4, 4);
}

void PanelWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    emit PanelEvent(handle_, EVENT_CLOSE, 0, 0);
}

void PanelWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit Resized(handle_);
}

void PanelWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        const QPoint pos = e->position().toPoint();
        emit PanelEvent(handle_, EVENT_RIGHT_CLICK, pos.y(), pos.x());
    }
    e->accept();
}

void PanelWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        const QPoint pos = e->position().toPoint();
        emit PanelEvent(handle_, EVENT_RIGHT_DOUBLE_CLICK, pos.y(), pos.x());
    }
    e->accept();
}

}  // namespace lq::qt
