// Pictures of small movies built in code, compared pixel by pixel with what the format's
// rules give: blend modes, filters, gradients mixed channel by channel, line widths under a
// squeezed matrix.
#include "EffectsDemo.h"
#include "fixtures.h"
#include "swf/format/reader.h"
#include "swf/format/writer.h"
#include "swf/player/bitmap_object.h"
#include "swf/player/movie.h"
#include "swf/player/movie_clip.h"
#include "swf/player/text_field.h"
#include "swf/player/drawing.h"
#include "swf/player/player.h"
#include "swf/render/compose.h"
#include "swf/render/coverage.h"
#include "swf/render/shape_geometry.h"
#include "swf/render/effects.h"
#include "swf/render/scale_grid.h"

#include <QPainterPathStroker>
#include <QtTest>
#include <cstring>

using namespace fixture;

Q_DECLARE_METATYPE(swf::Rect)

namespace {

const Rgba kBackdrop{200, 100, 50, 255};
const Rgba kTop{100, 150, 200, 255};

std::unique_ptr<Player> load(const QByteArray& bytes, bool antialias = false)
{
    auto p = std::make_unique<Player>();
    p->setAntialiasing(antialias);
    if (!p->loadBytes(bytes))
        return nullptr;
    p->advance();
    return p;
}

// Filter records in the byte order movies store them.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(int v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& rgba(Rgba c) { return u8(c.r).u8(c.g).u8(c.b).u8(c.a); }
    Bytes& fixed(double v)
    {
        const auto x = uint32_t(int32_t(std::lround(v * 65536)));
        return u8(x & 0xff).u8((x >> 8) & 0xff).u8((x >> 16) & 0xff).u8(x >> 24);
    }
    Bytes& fixed8(double v)
    {
        const auto x = uint16_t(int16_t(std::lround(v * 256)));
        return u8(x & 0xff).u8(x >> 8);
    }
    Bytes& f32(float v)
    {
        uint32_t x;
        std::memcpy(&x, &v, 4);
        return u8(x & 0xff).u8((x >> 8) & 0xff).u8((x >> 16) & 0xff).u8(x >> 24);
    }
    Filter as(uint8_t id) const { return Filter{id, b}; }
};

Filter glow(Rgba color, double blur, bool inner, bool knockout)
{
    return Bytes().rgba(color).fixed(blur).fixed(blur).fixed8(1).u8((inner ? 0x80 : 0) | (knockout ? 0x40 : 0) | 0x20 | 1)
        .as(FilterParams::Glow);
}

Filter dropShadow(double distance, double angle)
{
    return Bytes().rgba({0, 0, 0, 255}).fixed(2).fixed(2).fixed(angle).fixed(distance).fixed8(1).u8(0x20 | 1)
        .as(FilterParams::DropShadow);
}

// The top rectangle (20..80 px) over a backdrop covering the stage, with effects.
QByteArray effectMovie(std::optional<uint8_t> blend, std::vector<Filter> filters)
{
    PlaceObject top = place(2, 2);
    top.version = 3;
    top.blendMode = blend;
    if (!filters.empty())
        top.filters = filters;
    return movie({rect(1, 0, 0, 100, 100, kBackdrop), rect(2, 20, 20, 80, 80, kTop), place(1, 1), top, ShowFrame{}});
}

QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y); }

bool near(QRgb got, QRgb want, int tolerance = 2)
{
    return std::abs(qRed(got) - qRed(want)) <= tolerance && std::abs(qGreen(got) - qGreen(want)) <= tolerance
        && std::abs(qBlue(got) - qBlue(want)) <= tolerance;
}

QByteArray describe(QRgb c) { return QByteArray::number(qRed(c)) + "," + QByteArray::number(qGreen(c)) + "," + QByteArray::number(qBlue(c)); }

// A box 20 x 20 pixels, red inside a black outline 2 pixels wide centred on its edges, as
// the one shape of sprite 3, placed at (10, 10) scaled by `placement`; with a grid when
// one is given (twips in the box's space). Its content reaches from -1 to 21 pixels.
// `nested` puts the shape one clip further down, in sprite 4.
DefineShape outlinedBox(uint16_t id)
{
    DefineShape box;
    box.version = 3;
    box.id = id;
    box.bounds = {-20, 420, -20, 420};
    FillStyle red;
    red.color = {255, 0, 0, 255};
    LineStyle outline;
    outline.width = 40;
    outline.color = {0, 0, 0, 255};
    box.shape.fillStyles = {red};
    box.shape.lineStyles = {outline};
    box.shape.records = {moveTo(0, 0, std::nullopt, 1u, 1u), lineBy(400, 0), lineBy(0, 400), lineBy(-400, 0), lineBy(0, -400)};
    return box;
}

QByteArray gridBoxMovie(std::optional<Rect> grid, const QTransform& placement, bool nested = false)
{
    const DefineShape box = outlinedBox(1);
    PlaceObject p = place(1, 3, 10, 10);
    p.matrix->scaleX = Fixed16(std::lround(placement.m11() * 65536));
    p.matrix->rotateSkew0 = Fixed16(std::lround(placement.m12() * 65536));
    p.matrix->rotateSkew1 = Fixed16(std::lround(placement.m21() * 65536));
    p.matrix->scaleY = Fixed16(std::lround(placement.m22() * 65536));
    std::vector<Tag> tags = {box};
    if (nested)
        tags.push_back(sprite(4, {place(1, 1), ShowFrame{}}));
    tags.push_back(sprite(3, {place(1, nested ? 4 : 1), ShowFrame{}}));
    if (grid)
        tags.push_back(DefineScalingGrid{3, *grid});
    tags.push_back(p);
    tags.push_back(ShowFrame{});
    return movie(std::move(tags));
}

const Rect kBoxGrid{100, 300, 100, 300}; // 5..15 pixels: corners of 6 pixels with the outline

} // namespace

class TestSwfRender : public QObject {
    Q_OBJECT
private slots:
    void blendModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRgb>("expected");
        auto ch = [](auto f) { return qRgb(f(200, 100), f(100, 150), f(50, 200)); };
        QTest::newRow("normal") << 1 << qRgb(100, 150, 200);
        QTest::newRow("layer") << 2 << qRgb(100, 150, 200);
        QTest::newRow("multiply") << 3 << ch([](int d, int s) { return d * s / 255; });
        QTest::newRow("screen") << 4 << ch([](int d, int s) { return 255 - (255 - d) * (255 - s) / 255; });
        QTest::newRow("lighten") << 5 << ch([](int d, int s) { return std::max(d, s); });
        QTest::newRow("darken") << 6 << ch([](int d, int s) { return std::min(d, s); });
        QTest::newRow("difference") << 7 << ch([](int d, int s) { return std::abs(d - s); });
        QTest::newRow("add") << 8 << ch([](int d, int s) { return std::min(255, d + s); });
        QTest::newRow("subtract") << 9 << ch([](int d, int s) { return std::max(0, d - s); });
        QTest::newRow("invert") << 10 << ch([](int d, int) { return 255 - d; });
        // Straight onto the stage there is no group picture to keep or take from.
        QTest::newRow("alpha") << 11 << qRgb(200, 100, 50);
        QTest::newRow("erase") << 12 << qRgb(200, 100, 50);
        auto overlay = [](int d, int s) { return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; };
        QTest::newRow("overlay") << 13 << ch(overlay);
        QTest::newRow("hardlight") << 14 << ch([&](int d, int s) { return overlay(s, d); });
    }
    void blendModes()
    {
        QFETCH(int, mode);
        QFETCH(QRgb, expected);
        auto p = load(effectMovie(uint8_t(mode), {}));
        QVERIFY(p);
        const QImage img = p->render(QSize(100, 100));
        QVERIFY2(near(at(img, 50, 50), expected), describe(at(img, 50, 50)) + " want " + describe(expected));
        QCOMPARE(at(img, 5, 5), qRgb(200, 100, 50)); // outside the object nothing changes
    }

    // Inside a group's own picture, erase takes away the group's pixels and alpha keeps
    // them only where the child is opaque; what lies below the group shows through.
    void eraseAndAlphaActOnTheGroup_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRgb>("underChild");
        QTest::addColumn<QRgb>("besideChild");
        QTest::newRow("erase") << 12 << qRgb(200, 100, 50) << qRgb(100, 150, 200);
        QTest::newRow("alpha") << 11 << qRgb(100, 150, 200) << qRgb(100, 150, 200);
    }
    void eraseAndAlphaActOnTheGroup()
    {
        QFETCH(int, mode);
        QFETCH(QRgb, underChild);
        QFETCH(QRgb, besideChild);
        PlaceObject cutter = place(2, 3);
        cutter.version = 3;
        cutter.blendMode = uint8_t(mode);
        PlaceObject group = place(2, 4);
        group.version = 3;
        group.blendMode = BlendLayer;
        auto p = load(movie({rect(1, 0, 0, 100, 100, kBackdrop), rect(2, 20, 20, 80, 80, kTop),
                             rect(3, 20, 20, 50, 80, {0, 0, 0, 255}),
                             sprite(4, {place(1, 2), cutter, ShowFrame{}}), place(1, 1), group, ShowFrame{}}));
        QVERIFY(p);
        const QImage img = p->render(QSize(100, 100));
        QVERIFY2(near(at(img, 35, 50), underChild), describe(at(img, 35, 50)));
        QVERIFY2(near(at(img, 65, 50), besideChild), describe(at(img, 65, 50)));
    }

    void glowAndShadow()
    {
        const Rgba red{255, 0, 0, 255};
        // Outer glow: tints just outside the object, leaves the object and the far field.
        {
            auto p = load(effectMovie(std::nullopt, {glow(red, 8, false, false)}));
            const QImage img = p->render(QSize(100, 100));
            QVERIFY2(qRed(at(img, 18, 50)) > 200 && qGreen(at(img, 18, 50)) < 100, describe(at(img, 18, 50)));
            QCOMPARE(at(img, 50, 50), qRgb(100, 150, 200));
            QCOMPARE(at(img, 5, 50), qRgb(200, 100, 50));
        }
        // Inner glow: tints inside along the edge, nothing outside.
        {
            auto p = load(effectMovie(std::nullopt, {glow(red, 8, true, false)}));
            const QImage img = p->render(QSize(100, 100));
            QVERIFY2(qRed(at(img, 21, 50)) > 130 && qBlue(at(img, 21, 50)) < 170, describe(at(img, 21, 50)));
            QCOMPARE(at(img, 50, 50), qRgb(100, 150, 200));
            QCOMPARE(at(img, 18, 50), qRgb(200, 100, 50));
        }
        // Knockout: the glow stays, the object itself is gone.
        {
            auto p = load(effectMovie(std::nullopt, {glow(red, 8, false, true)}));
            const QImage img = p->render(QSize(100, 100));
            QCOMPARE(at(img, 50, 50), qRgb(200, 100, 50));
            QVERIFY2(qRed(at(img, 18, 50)) > 200 && qGreen(at(img, 18, 50)) < 100, describe(at(img, 18, 50)));
        }
        // A shadow 10 px away at 90 degrees falls below the object, not above it.
        {
            auto p = load(effectMovie(std::nullopt, {dropShadow(10, M_PI / 2)}));
            const QImage img = p->render(QSize(100, 100));
            QVERIFY2(qRed(at(img, 50, 85)) < 40, describe(at(img, 50, 85)));
            QCOMPARE(at(img, 50, 15), qRgb(200, 100, 50));
        }
    }

    void blurAndColourMatrix()
    {
        // A blur of 10 px softens the edge: half way across it the colour is between.
        auto blurred = load(effectMovie(std::nullopt, {Bytes().fixed(10).fixed(10).u8(1 << 3).as(FilterParams::Blur)}));
        const QImage b = blurred->render(QSize(100, 100));
        QVERIFY2(qRed(at(b, 20, 50)) > 120 && qRed(at(b, 20, 50)) < 180, describe(at(b, 20, 50)));
        QVERIFY(near(at(b, 50, 50), qRgb(100, 150, 200)));

        // Red and blue exchanged, alpha kept.
        Bytes m;
        const float swap[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        for (float v : swap)
            m.f32(v);
        auto swapped = load(effectMovie(std::nullopt, {m.as(FilterParams::ColorMatrix)}));
        QCOMPARE(swapped->render(QSize(100, 100)).pixel(50, 50), qRgb(200, 150, 100));
    }

    // Without smoothing, a filtered object's picture starts on the whole pixel at or before
    // its position, and the pixels its shape covers at their top left corner are filled:
    // moved 19 twips on, the filtered square still starts at pixel 20, a plain one at 21.
    void filteredObjectsSnapToWholePixels()
    {
        Bytes identity;
        for (int i = 0; i < 20; ++i)
            identity.f32(i % 6 == 0 ? 1 : 0);
        for (bool filtered : {true, false}) {
            PlaceObject top = place(2, 2);
            top.version = 3;
            top.matrix->translateX = 19;
            top.matrix->translateY = 19;
            if (filtered)
                top.filters = std::vector<Filter>{identity.as(FilterParams::ColorMatrix)};
            auto p = load(movie({rect(1, 0, 0, 100, 100, kBackdrop), rect(2, 20, 20, 80, 80, kTop), place(1, 1), top, ShowFrame{}}));
            const QImage img = p->render(QSize(100, 100));
            const int first = filtered ? 20 : 21;
            QVERIFY2(near(at(img, first, 50), qRgb(100, 150, 200)), describe(at(img, first, 50)));
            QVERIFY2(!near(at(img, first - 1, 50), qRgb(100, 150, 200)), describe(at(img, first - 1, 50)));
            QVERIFY2(near(at(img, 50, first), qRgb(100, 150, 200)), describe(at(img, 50, first)));
            QVERIFY2(!near(at(img, 50, first - 1), qRgb(100, 150, 200)), describe(at(img, 50, first - 1)));
        }
    }

    // Boxes are whole pixels wide and odd, centred on the pixel: a blur rounds down to the
    // odd width at or below it, so 2 px does nothing and 4 px mixes three pixels in thirds.
    void blurBoxWidths_data()
    {
        QTest::addColumn<double>("blur");
        QTest::addColumn<QList<int>>("reds"); // red of x = 18 .. 21 across the left edge at 20
        QTest::newRow("2 px: sharp") << 2.0 << QList<int>{200, 200, 100, 100};
        QTest::newRow("3 px: thirds") << 3.0 << QList<int>{200, 167, 133, 100};
        QTest::newRow("4 px: as 3") << 4.0 << QList<int>{200, 167, 133, 100};
        QTest::newRow("5 px: fifths") << 5.0 << QList<int>{180, 160, 140, 120};
    }
    void blurBoxWidths()
    {
        QFETCH(double, blur);
        QFETCH(QList<int>, reds);
        auto p = load(effectMovie(std::nullopt, {Bytes().fixed(blur).fixed(blur).u8(1 << 3).as(FilterParams::Blur)}));
        const QImage img = p->render(QSize(100, 100));
        for (int i = 0; i < reds.size(); ++i)
            QVERIFY2(std::abs(qRed(at(img, 18 + i, 50)) - reds[i]) <= 2,
                     QByteArray::number(18 + i) + ": " + describe(at(img, 18 + i, 50)));
    }

    // Without antialiasing a one-pixel line on a whole coordinate takes the pixel before
    // it on every side: a square outline from 10 to 30 px covers columns and rows 9 and 29.
    void onePixelLinesTakeThePixelBefore()
    {
        DefineShape s;
        s.version = 3;
        s.id = 1;
        s.bounds = {0, 800, 0, 800};
        LineStyle l;
        l.width = 20;
        l.color = {0, 0, 0, 255};
        s.shape.lineStyles = {l};
        s.shape.records = {moveTo(200, 200, std::nullopt, std::nullopt, 1u), lineBy(400, 0), lineBy(0, 400),
                           lineBy(-400, 0), lineBy(0, -400)};
        auto player = load(movie({s, place(1, 1), ShowFrame{}}, 40, 40));
        const QImage img = player->render(QSize(40, 40));
        auto dark = [&](int x, int y) { return qRed(img.pixel(x, y)) < 128; };
        for (int i : {9, 29}) {
            QVERIFY2(dark(i, 20) && dark(20, i), QByteArray::number(i));
            QVERIFY2(!dark(i + 1, 20) && !dark(20, i + 1), QByteArray::number(i + 1));
        }
        QVERIFY(!dark(8, 20) && !dark(20, 8));
    }

    void damagedFiltersAreIgnored()
    {
        // Cut short, or of a kind nobody defined: nothing is decoded and nothing breaks.
        QVERIFY(!decodeFilter(Bytes().rgba({1, 2, 3, 4}).fixed(3).as(FilterParams::DropShadow)));
        QVERIFY(!decodeFilter(Bytes().u8(1).as(42)));
        QVERIFY(!decodeFilter(Bytes().u8(200).u8(200).as(FilterParams::Convolution)));
        // Sizes past reason are held to what a screen can show.
        const auto huge = decodeFilter(Bytes().fixed(30000).fixed(-5).u8(0xff).as(FilterParams::Blur));
        QVERIFY(huge);
        QVERIFY(huge->blurX <= 255 && huge->blurY >= 0 && huge->passes <= 15);
    }

    // A clip with a glow, drawn often enough for its filtered picture to be kept, then
    // changed inside: every change shows at once, exactly as a player that had kept
    // nothing draws it.
    void keptFilterPicturesFollowTheirContent_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("child recoloured") << 0;
        QTest::newRow("child moved") << 1;
        QTest::newRow("child hidden") << 2;
        QTest::newRow("child replaced") << 3;
        QTest::newRow("glow changed") << 4;
        QTest::newRow("clip moved") << 5;
    }
    void keptFilterPicturesFollowTheirContent()
    {
        QFETCH(int, change);
        DefineSprite holder = sprite(4, {place(1, 2), ShowFrame{}});
        PlaceObject p = place(2, 4);
        p.version = 3;
        p.filters = std::vector<Filter>{glow({255, 0, 0, 255}, 6, false, false)};
        const QByteArray bytes = movie({rect(1, 0, 0, 100, 100, kBackdrop), rect(2, 20, 20, 60, 60, kTop),
                                        rect(3, 30, 30, 80, 80, {0, 200, 0, 255}), holder, place(1, 1), p, ShowFrame{}});
        auto apply = [&](Player& player) {
            DisplayObject* clip = player.root()->displayList().at(2).get();
            auto& children = static_cast<MovieClip*>(clip)->displayList();
            DisplayObject* child = children.at(1).get();
            switch (change) {
            case 0: {
                ColorTransform c;
                c.rMul = 0.2;
                c.bAdd = 40;
                child->setColorTransform(c);
                break;
            }
            case 1: child->setMatrix(QTransform::fromTranslate(200, 100)); break;
            case 2: child->setVisible(false); break;
            case 3: {
                const Character* other = player.movie()->characterAs<ShapeCharacter>(3);
                children[1] = DisplayObject::makeGraphic(DisplayObject::Kind::Shape, player, other);
                children[1]->attach(static_cast<MovieClip*>(clip), 1);
                break;
            }
            case 4: clip->setFilters({glow({0, 0, 255, 255}, 12, false, false)}); break;
            case 5: clip->setMatrix(QTransform::fromTranslate(-150, 90)); break;
            }
        };
        auto kept = load(bytes, true);
        QVERIFY(kept);
        const QImage before = kept->render(QSize(100, 100));
        for (int i = 0; i < 3; ++i)
            kept->render(QSize(100, 100));
        apply(*kept);
        auto fresh = load(bytes, true);
        apply(*fresh);
        const QImage want = fresh->render(QSize(100, 100));
        QVERIFY(want != before);
        QCOMPARE(kept->render(QSize(100, 100)), want);
    }

    // Blend modes are written straight into a plain picture; the values
    // must be those of the painter's compositing, which a clipped painter still goes through,
    // for see-through objects over see-through pixels too.
    void directBlendsMatchThePainter_data()
    {
        QTest::addColumn<int>("mode");
        const char* names[] = {"multiply", "screen", "lighten", "darken", "difference", "add", "subtract",
                               "invert", "alpha", "erase", "overlay", "hardlight"};
        for (int mode = 3; mode <= 14; ++mode)
            QTest::newRow(names[mode - 3]) << mode;
    }
    void directBlendsMatchThePainter()
    {
        QFETCH(int, mode);
        uint32_t seed = 7;
        auto next = [&seed](int below) { seed = seed * 1103515245u + 12345u; return int((seed >> 8) % uint32_t(below)); };
        // Every pair of alphas meets once: the object's alpha runs along x, the target's along y.
        QImage object(258, 258, QImage::Format_ARGB32_Premultiplied), below(256, 256, QImage::Format_ARGB32_Premultiplied);
        for (QImage* img : {&object, &below})
            for (int y = 0; y < img->height(); ++y)
                for (int x = 0; x < img->width(); ++x) {
                    const int a = (img == &object ? x : y) % 256;
                    reinterpret_cast<QRgb*>(img->scanLine(y))[x] = qRgba(next(a + 1), next(a + 1), next(a + 1), a);
                }
        auto check = [mode](const QImage& object, const QImage& below) {
            QImage direct = below, painted = below;
            {
                QPainter p(&direct);
                blendPicture(p, QPoint(-2, -2), object, uint8_t(mode)); // reaches past the corner
            }
            {
                QPainter p(&painted);
                p.setClipRect(painted.rect());
                blendPicture(p, QPoint(-2, -2), object, uint8_t(mode));
            }
            QVERIFY(direct != below);
            QCOMPARE(direct, painted);
        };
        check(object, below);
        // Flat runs of different lengths on either side, clear pixels among them: one layer's
        // colour stays while the other's changes, in either order.
        const QRgb objectColours[] = {qRgba(200, 30, 90, 255), 0, qRgba(20, 60, 10, 128), qRgba(80, 80, 80, 80)};
        const QRgb belowColours[] = {qRgba(10, 200, 100, 255), qRgba(120, 0, 40, 160), 0};
        QImage runs(64, 4, QImage::Format_ARGB32_Premultiplied), runsBelow(62, 2, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x) {
                reinterpret_cast<QRgb*>(runs.scanLine(y))[x] = objectColours[(x / (y + 2)) % 4];
                if (y < 2 && x < 62)
                    reinterpret_cast<QRgb*>(runsBelow.scanLine(y))[x] = belowColours[(x / (3 - y)) % 3];
            }
        check(runs, runsBelow);
    }

    // Kept pictures go straight into a plain target, skipping what they leave see-through
    // and copying what they cover whole: the pixels must be the painter's, wherever the
    // picture lies, for stretches of every length between the kinds of pixels.
    void keptPicturesCopyLikeThePainter_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("inside") << QPoint(20, 10);
        QTest::newRow("past the top left corner") << QPoint(-37, -5);
        QTest::newRow("past the bottom right corner") << QPoint(300, 150);
        QTest::newRow("wholly outside") << QPoint(700, 0);
    }
    void keptPicturesCopyLikeThePainter()
    {
        QFETCH(QPoint, at);
        uint32_t seed = 11;
        auto next = [&seed](int below) { seed = seed * 1103515245u + 12345u; return int((seed >> 8) % uint32_t(below)); };
        const int lengths[] = {1, 2, 7, 8, 9, 31, 33, 255, 256, 300};
        QImage picture(600, 180, QImage::Format_ARGB32_Premultiplied), below(520, 200, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width();) {
                const int n = lengths[next(10)], kind = next(3);
                for (int end = std::min(picture.width(), x + n); x < end; ++x) {
                    const int a = kind == 0 ? 0 : kind == 1 ? 255 : next(256);
                    row[x] = qRgba(next(a + 1), next(a + 1), next(a + 1), a);
                }
            }
        }
        for (int y = 0; y < below.height(); ++y)
            for (int x = 0; x < below.width(); ++x) {
                const int a = next(2) ? 255 : next(256);
                reinterpret_cast<QRgb*>(below.scanLine(y))[x] = qRgba(next(a + 1), next(a + 1), next(a + 1), a);
            }
        PictureRuns runs(picture);
        QVERIFY(runs.solidPixels() > 0 && runs.mixedPixels() > 0);
        QImage direct = below, painted = below;
        {
            QPainter p(&direct);
            QVERIFY(drawOverDirectly(p, at, picture, runs));
        }
        {
            QPainter p(&painted);
            p.drawImage(at, picture);
        }
        QCOMPARE(direct, painted);
        // A clip is the painter's to honour.
        QImage clipped = below;
        QPainter p(&clipped);
        p.setClipRect(0, 0, 50, 50);
        QVERIFY(!drawOverDirectly(p, at, picture, runs));
        p.end();
        QCOMPARE(clipped, below);
    }

    // A still clip of many parts is copied from one picture kept of them all; whatever
    // changes in it or about it shows at once, as a player drawing it afresh shows it (but
    // for the rounding of mixing the parts' edges in another order).
    void keptGroupsFollowTheirParts_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("nothing") << 0;
        QTest::newRow("part recoloured") << 1;
        QTest::newRow("part moved") << 2;
        QTest::newRow("part hidden") << 3;
        QTest::newRow("part replaced") << 4;
        QTest::newRow("clip moved a fraction") << 5;
        QTest::newRow("clip tinted") << 6;
    }
    void keptGroupsFollowTheirParts()
    {
        QFETCH(int, change);
        // A board of 5 x 5 squares, 18 pixels apart, drawn at 1.3 times its size so that
        // the edges fall between pixels.
        std::vector<Tag> parts;
        for (int i = 0; i < 25; ++i)
            parts.push_back(place(uint16_t(i + 1), uint16_t(1 + i % 2), (i % 5) * 18, (i / 5) * 18));
        parts.push_back(ShowFrame{});
        const QByteArray bytes = movie({rect(1, 0, 0, 18, 18, {90, 90, 90, 255}), rect(2, 0, 0, 18, 18, {250, 250, 250, 255}),
                                        rect(3, 2, 2, 14, 14, {200, 30, 30, 255}), sprite(10, parts), place(1, 10, 3, 4),
                                        ShowFrame{}});
        const QSize size(130, 130);
        auto apply = [&](Player& player) {
            auto* board = static_cast<MovieClip*>(player.root()->displayList().at(1).get());
            auto& children = board->displayList();
            DisplayObject* part = children.at(7).get();
            ColorTransform c;
            switch (change) {
            case 1:
                c.gMul = 0.3;
                c.rAdd = 60;
                part->setColorTransform(c);
                break;
            case 2: part->setMatrix(QTransform::fromTranslate(37, 71)); break;
            case 3: part->setVisible(false); break;
            case 4:
                children[7] = DisplayObject::makeGraphic(DisplayObject::Kind::Shape, player,
                                                         player.movie()->characterAs<ShapeCharacter>(3));
                children[7]->attach(board, 7);
                children[7]->setMatrix(QTransform::fromTranslate(36 * 20, 18 * 20));
                break;
            case 5: board->setMatrix(QTransform::fromTranslate(3 * 20 + 7, 4 * 20)); break;
            case 6:
                c.bMul = 0.2;
                c.gAdd = -40;
                board->setColorTransform(c);
                break;
            }
        };
        auto maxDifference = [](const QImage& a, const QImage& b) {
            int most = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                     std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                }
            return most;
        };
        // Pictures are made from the second frame that asks for the same; by the fourth the
        // board is copied whole.
        auto kept = load(bytes, true);
        QVERIFY(kept);
        QImage before;
        for (int i = 0; i < 4; ++i)
            before = kept->render(size);
        apply(*kept);
        auto fresh = load(bytes, true);
        apply(*fresh);
        QImage want;
        for (int i = 0; i < 4; ++i)
            want = fresh->render(size);
        const int changed = maxDifference(want, before);
        if (change != 0)
            QVERIFY(changed > 20);
        // The frame of the change draws what changed part by part, some of it not yet from
        // kept pictures, which are placed to a quarter of a pixel; then the board is kept
        // anew and matches.
        QVERIFY(maxDifference(kept->render(size), want) <= std::max(1, changed / 2));
        for (int i = 0; i < 2; ++i)
            QVERIFY(maxDifference(kept->render(size), want) <= 1);
    }

    // Antialiased masks of any shape but a plain rectangle cut a picture of what they show,
    // and both the masks' coverage and the cut picture are kept from frame to frame: once
    // what the mask shows moves, or the mask turns over, the picture follows.
    void keptMasksFollowTheirMaskAndContent()
    {
        DefineShape tri = rect(1, 0, 0, 100, 100, kTop);
        tri.shape.records = {moveTo(0, 0, std::nullopt, 1u), lineBy(2000, 0), lineBy(-2000, 2000), lineBy(0, -2000)};
        PlaceObject mask = place(1, 1);
        mask.clipDepth = 3;
        const QByteArray bytes = movie({tri, rect(2, 0, 0, 100, 100, kBackdrop), rect(3, 20, 20, 40, 40, kTop), mask,
                                        place(2, 2), place(3, 3), ShowFrame{}});
        auto kept = load(bytes, true);
        QVERIFY(kept);
        const QImage before = kept->render(QSize(100, 100));
        QCOMPARE(at(before, 10, 60), qRgb(200, 100, 50));
        QCOMPARE(at(before, 30, 30), qRgb(100, 150, 200));
        QCOMPARE(at(before, 90, 60), qRgb(255, 255, 255));
        // The edge is antialiased: halfway along the diagonal a pixel is half covered.
        QVERIFY(near(at(before, 50, 49), qRgb(228, 178, 153), 30));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(kept->render(QSize(100, 100)), before);
        kept->root()->displayList().at(3)->setMatrix(QTransform::fromTranslate(400, 0));
        const QImage moved = kept->render(QSize(100, 100));
        QCOMPARE(at(moved, 30, 30), qRgb(200, 100, 50));
        QCOMPARE(at(moved, 50, 30), qRgb(100, 150, 200));
        for (int i = 0; i < 3; ++i)
            kept->render(QSize(100, 100));
        kept->root()->displayList().at(1)->setMatrix(QTransform(-1, 0, 0, 1, 2000, 0));
        const QImage turned = kept->render(QSize(100, 100));
        QCOMPARE(at(turned, 10, 60), qRgb(255, 255, 255));
        QCOMPARE(at(turned, 90, 60), qRgb(200, 100, 50));
    }

    // The same for an object a script masked: its kept picture follows the object.
    void keptScriptMaskedPicturesFollowTheObject()
    {
        DefineShape tri = rect(1, 0, 0, 100, 100, kTop);
        tri.shape.records = {moveTo(0, 0, std::nullopt, 1u), lineBy(2000, 0), lineBy(-2000, 2000), lineBy(0, -2000)};
        auto player = load(movie({tri, rect(2, 20, 20, 40, 40, kBackdrop), place(1, 1), place(2, 2), ShowFrame{}}), true);
        QVERIFY(player);
        DisplayObject* shown = player->root()->childAtDepth(2);
        shown->setScriptMask(player->root()->childAtDepth(1));
        for (int i = 0; i < 4; ++i) {
            const QImage img = player->render(QSize(100, 100));
            QCOMPARE(at(img, 30, 30), qRgb(200, 100, 50));
            QCOMPARE(at(img, 10, 10), qRgb(255, 255, 255));
        }
        shown->setMatrix(QTransform::fromTranslate(-300, -300));
        QImage img = player->render(QSize(100, 100));
        QCOMPARE(at(img, 10, 10), qRgb(200, 100, 50));
        QCOMPARE(at(img, 30, 30), qRgb(255, 255, 255));
        for (int i = 0; i < 3; ++i)
            player->render(QSize(100, 100));
        ColorTransform red;
        red.gMul = red.bMul = 0;
        shown->setColorTransform(red);
        img = player->render(QSize(100, 100));
        QCOMPARE(at(img, 10, 10), qRgb(200, 0, 0));
    }

    // Masks in effect together show only where every one of them covers.
    void nestedMasksShowWhereAllCover_data()
    {
        QTest::addColumn<bool>("antialias");
        QTest::newRow("antialiased") << true;
        QTest::newRow("aliased") << false;
    }
    void nestedMasksShowWhereAllCover()
    {
        QFETCH(bool, antialias);
        DefineShape tri = rect(1, 0, 0, 100, 100, kTop);
        tri.shape.records = {moveTo(0, 0, std::nullopt, 1u), lineBy(2000, 0), lineBy(-2000, 2000), lineBy(0, -2000)};
        PlaceObject outer = place(1, 1), inner = place(2, 2);
        outer.clipDepth = inner.clipDepth = 4;
        const QByteArray bytes = movie({tri, rect(2, 50, 0, 100, 100, kTop), rect(3, 0, 0, 100, 100, kBackdrop), outer,
                                        inner, place(3, 3), ShowFrame{}});
        auto player = load(bytes, antialias);
        QVERIFY(player);
        for (int i = 0; i < 3; ++i) {
            const QImage img = player->render(QSize(100, 100));
            QCOMPARE(at(img, 60, 20), qRgb(200, 100, 50));
            QCOMPARE(at(img, 20, 20), qRgb(255, 255, 255));
            QCOMPARE(at(img, 60, 60), qRgb(255, 255, 255));
        }
    }

    // An opaque background fills the bounds of everything the clip holds, below it, in the
    // colour given (its alpha ignored), whatever lies between the clip's children.
    void opaqueBackgroundFillsTheBounds()
    {
        DefineSprite two = sprite(3, {place(1, 1), place(2, 2), ShowFrame{}});
        PlaceObject p = place(1, 3);
        p.version = 3;
        p.backgroundColor = Rgba{0, 255, 0, 10};
        auto player = load(movie({rect(1, 20, 20, 30, 30, kTop), rect(2, 70, 70, 80, 80, kTop), two, p, ShowFrame{}}));
        const QImage img = player->render(QSize(100, 100));
        QCOMPARE(at(img, 50, 50), qRgb(0, 255, 0));
        QCOMPARE(at(img, 21, 78), qRgb(0, 255, 0));
        QCOMPARE(at(img, 25, 25), qRgb(100, 150, 200));
        QCOMPARE(at(img, 10, 50), qRgb(255, 255, 255));
        QCOMPARE(at(img, 85, 50), qRgb(255, 255, 255));
    }

    // The background covers the pixels whose centres lie within the bounds: a clip placed
    // a quarter pixel off the grid fills 20..79, not the column its right edge grazes.
    void opaqueBackgroundRoundsToPixelCentres()
    {
        DefineSprite clip = sprite(3, {place(1, 1), ShowFrame{}});
        PlaceObject p = place(1, 3);
        p.version = 3;
        p.matrix->translateX = 5;
        p.backgroundColor = Rgba{0, 255, 0, 255};
        auto player = load(movie({rect(1, 20, 20, 80, 80, Rgba{0, 0, 0, 0}), clip, p, ShowFrame{}}));
        const QImage img = player->render(QSize(100, 100));
        QCOMPARE(at(img, 20, 50), qRgb(0, 255, 0));
        QCOMPARE(at(img, 79, 50), qRgb(0, 255, 0));
        QCOMPARE(at(img, 80, 50), qRgb(255, 255, 255));
        QCOMPARE(at(img, 19, 50), qRgb(255, 255, 255));
    }

    // A scroll rectangle shows that part of the clip's space at the clip's origin and
    // nothing else. Masking with such a clip moves its shapes the same way but does not
    // cut them to the rectangle.
    // Content 0..100 with its middle 10..80: corners of 10 and 20.
    void scaleGridLayout_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("mapped"); // where 0, 10, 45, 80 and 100 go
        QTest::newRow("stretched") << 3.0 << QList<double>{0, 10, 145, 280, 300};
        QTest::newRow("just room for the corners") << 0.3 << QList<double>{0, 10, 10, 10, 30};
        // Smaller still, the corners shrink alike and meet; nothing folds over.
        QTest::newRow("smaller than the corners") << 0.2 << QList<double>{0, 20.0 / 3, 20.0 / 3, 20.0 / 3, 20};
    }
    void scaleGridLayout()
    {
        QFETCH(double, scale);
        QFETCH(QList<double>, mapped);
        const auto grid = ScaleGrid::make(QRectF(10, 10, 70, 70), QRectF(0, 0, 100, 100), scale, scale);
        QVERIFY(grid);
        const QList<double> from{0, 10, 45, 80, 100};
        for (int i = 0; i < from.size(); ++i) {
            const QPointF p = grid->map(QPointF(from[i], from[i]));
            QVERIFY2(std::abs(p.x() - mapped[i]) < 1e-9 && std::abs(p.y() - mapped[i]) < 1e-9,
                     qPrintable(QStringLiteral("%1 went to %2, want %3").arg(from[i]).arg(p.x()).arg(mapped[i])));
        }
    }

    // The box scaled 3 across and 2 down with a grid: its corners are the unscaled box's
    // corners pixel for pixel, its outline stays 2 pixels thick, the middle fills the rest.
    void scaleGridKeepsCornersAndLines()
    {
        auto gridded = load(gridBoxMovie(kBoxGrid, QTransform::fromScale(3, 2)));
        auto unscaled = load(gridBoxMovie(kBoxGrid, QTransform()));
        auto plain = load(gridBoxMovie(std::nullopt, QTransform::fromScale(3, 2)));
        QVERIFY(gridded && unscaled && plain);
        const QImage img = gridded->render(QSize(100, 100));
        const QImage one = unscaled->render(QSize(100, 100));
        const QImage stretched = plain->render(QSize(100, 100));
        // The content spans 7..73 by 8..52 either way; a corner is 6 x 6 pixels.
        QCOMPARE(img.copy(7, 8, 6, 6), one.copy(9, 9, 6, 6));
        QCOMPARE(img.copy(67, 46, 6, 6), one.copy(25, 25, 6, 6));
        QCOMPARE(img.copy(67, 8, 6, 6), one.copy(25, 9, 6, 6));
        QCOMPARE(img.copy(7, 46, 6, 6), one.copy(9, 25, 6, 6));
        const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
        // Along the top edge and down the left one the outline keeps 2 pixels; plainly
        // scaled it would be 4 and 6.
        QCOMPARE(at(img, 40, 8), black);
        QCOMPARE(at(img, 40, 9), black);
        QCOMPARE(at(img, 40, 10), red);
        QCOMPARE(at(stretched, 40, 10), black);
        QCOMPARE(at(img, 8, 30), black);
        QCOMPARE(at(img, 9, 30), red);
        QCOMPARE(at(stretched, 9, 30), black);
        QCOMPARE(at(img, 72, 30), black);
        QCOMPARE(at(img, 70, 30), red);
        QCOMPARE(at(img, 40, 51), black);
        QCOMPARE(at(img, 40, 49), red);
        // The middle is filled, and the box ends where the plain one does.
        QCOMPARE(at(img, 40, 30), red);
        QCOMPARE(at(img, 40, 53), white);
        QCOMPARE(at(img, 74, 30), white);

        // Without its grid the clip scales plainly again.
        DisplayObject* clip = gridded->root()->childAtDepth(1);
        QVERIFY(clip && clip->scale9Grid());
        clip->setScale9Grid(std::nullopt);
        QCOMPARE(gridded->render(QSize(100, 100)), stretched);
    }

    // A gradient across a gridded box stretches with the box: red at its left edge, blue
    // at its right, halfway between in its middle.
    void scaleGridStretchesGradients()
    {
        DefineShape box = rect(1, 0, 0, 20, 20, {});
        FillStyle& f = box.shape.fillStyles[0];
        f.type = FillStyle::Linear;
        f.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
        f.matrix.scaleX = f.matrix.scaleY = Fixed16(400.0 / 32768 * 65536);
        f.matrix.translateX = f.matrix.translateY = 200;
        PlaceObject p = place(1, 3, 10, 10);
        p.matrix->scaleX = 3 << 16;
        p.matrix->scaleY = 2 << 16;
        auto player = load(movie({box, sprite(3, {place(1, 1), ShowFrame{}}), DefineScalingGrid{3, kBoxGrid}, p, ShowFrame{}}));
        QVERIFY(player);
        const QImage img = player->render(QSize(100, 100));
        QVERIFY2(near(at(img, 40, 30), qRgb(128, 0, 127), 4), describe(at(img, 40, 30)));
        QVERIFY2(near(at(img, 11, 30), qRgb(250, 0, 5), 8), describe(at(img, 11, 30)));
        QVERIFY2(near(at(img, 69, 30), qRgb(5, 0, 250), 8), describe(at(img, 69, 30)));
    }

    // A grid the layout cannot use leaves the clip scaling plainly, and so does a turn. A
    // shape inside a clip within the gridded one scales plainly too.
    void unusableScaleGridScalesPlainly_data()
    {
        QTest::addColumn<Rect>("grid");
        QTest::addColumn<QTransform>("placement");
        QTest::addColumn<bool>("nested");
        const QTransform wide = QTransform::fromScale(3, 2);
        QTest::newRow("no middle") << Rect{200, 200, 100, 300} << wide << false;
        QTest::newRow("thinner than a twip") << Rect{100, 300, 200, 200} << wide << false;
        QTest::newRow("inverted") << Rect{300, 100, 100, 300} << wide << false;
        QTest::newRow("beside the content") << Rect{1000, 2000, 100, 300} << wide << false;
        QTest::newRow("rotated clip") << kBoxGrid << QTransform(0, 2, -3, 0, 0, 0) << false;
        QTest::newRow("skewed clip") << kBoxGrid << QTransform(3, 0, 0.5, 2, 0, 0) << false;
        QTest::newRow("shape in a nested clip") << kBoxGrid << wide << true;
    }
    void unusableScaleGridScalesPlainly()
    {
        QFETCH(Rect, grid);
        QFETCH(QTransform, placement);
        QFETCH(bool, nested);
        auto gridded = load(gridBoxMovie(grid, placement, nested));
        auto plain = load(gridBoxMovie(std::nullopt, placement, nested));
        QVERIFY(gridded && plain);
        QVERIFY(gridded->root()->childAtDepth(1)->scale9Grid());
        QCOMPARE(gridded->render(QSize(100, 100)), plain->render(QSize(100, 100)));
    }

    // A clipping layer inside a gridded clip cuts where its shape is drawn: the corner
    // triangle (0,0)-(8,0)-(0,8) px over the outlined box, the clip scaled 3 across and 2
    // down at (10, 10) with corners up to 10 px, keeps its size (from (8, 9), where the
    // content's corner puts it) instead of growing to 24 x 16 from (10, 10), and what shows
    // through it is laid out too: an outline 2 px thick, not 6 by 4. As a script's mask it
    // does the same; antialiased, the masked run is drawn into a picture of its own.
    void scaleGridLaysOutMasks_data()
    {
        QTest::addColumn<bool>("scriptMask");
        QTest::addColumn<bool>("antialias");
        QTest::newRow("clipping layer") << false << false;
        QTest::newRow("clipping layer, antialiased") << false << true;
        QTest::newRow("script mask") << true << false;
        QTest::newRow("script mask, antialiased") << true << true;
    }
    void scaleGridLaysOutMasks()
    {
        QFETCH(bool, scriptMask);
        QFETCH(bool, antialias);
        DefineShape corner;
        corner.version = 3;
        corner.id = 5;
        corner.bounds = {0, 160, 0, 160};
        corner.shape.fillStyles = {FillStyle{}};
        corner.shape.records = {moveTo(0, 0, std::nullopt, 1u), lineBy(160, 0), lineBy(-160, 160), lineBy(0, -160)};
        auto build = [&](bool withGrid) {
            PlaceObject layer = place(1, 5);
            if (!scriptMask)
                layer.clipDepth = 2;
            PlaceObject p = place(1, 3, 10, 10);
            p.matrix->scaleX = 3 << 16;
            p.matrix->scaleY = 2 << 16;
            std::vector<Tag> tags = {outlinedBox(1), corner,
                                     sprite(3, {layer, place(2, 1), ShowFrame{}}), p, ShowFrame{}};
            if (withGrid)
                tags.insert(tags.begin() + 3, DefineScalingGrid{3, Rect{200, 300, 200, 300}});
            auto player = load(movie(std::move(tags)), antialias);
            if (player && scriptMask) {
                auto* clip = static_cast<MovieClip*>(player->root()->childAtDepth(1));
                clip->childAtDepth(2)->setScriptMask(clip->childAtDepth(1));
            }
            return player;
        };
        auto gridded = build(true), plain = build(false);
        QVERIFY(gridded && plain);
        const QImage img = gridded->render(QSize(100, 100));
        const QImage stretched = plain->render(QSize(100, 100));
        const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
        QCOMPARE(at(img, 11, 11), red);
        QCOMPARE(at(stretched, 11, 11), qRgb(0, 0, 0));
        for (const QPoint pt : {QPoint(14, 14), QPoint(20, 11), QPoint(11, 20)}) {
            QVERIFY(at(stretched, pt.x(), pt.y()) != white);
            QCOMPARE(at(img, pt.x(), pt.y()), white);
        }
    }

    void scrollRectShowsOnePart()
    {
        // A red square 0..40 with a blue one 40..80 beside it, placed at 10,10.
        DefineSprite clip = sprite(3, {place(1, 1), place(2, 2), ShowFrame{}});
        auto player = load(movie({rect(1, 0, 0, 40, 40, Rgba{255, 0, 0, 255}), rect(2, 40, 0, 80, 40, Rgba{0, 0, 255, 255}),
                                  clip, place(1, 3, 10, 10), ShowFrame{}}));
        DisplayObject* o = player->root()->childAtDepth(1);
        QVERIFY(o);
        o->setScrollRect(QRectF(30 * 20, 0, 20 * 20, 20 * 20));
        QImage img = player->render(QSize(100, 100));
        QCOMPARE(at(img, 15, 15), qRgb(255, 0, 0));  // x 35 of the clip
        QCOMPARE(at(img, 25, 15), qRgb(0, 0, 255));  // x 45
        QCOMPARE(at(img, 35, 15), qRgb(255, 255, 255)); // past the rectangle's width
        QCOMPARE(at(img, 15, 35), qRgb(255, 255, 255)); // past its height
        QCOMPARE(at(img, 5, 15), qRgb(255, 255, 255));

        // The same clip as the mask of a green square over the whole stage.
        auto masked = load(movie({rect(1, 0, 0, 40, 40, Rgba{255, 0, 0, 255}), rect(2, 40, 0, 80, 40, Rgba{0, 0, 255, 255}),
                                  rect(4, 0, 0, 100, 100, Rgba{0, 255, 0, 255}), clip, place(1, 3, 10, 10), place(2, 4),
                                  ShowFrame{}}));
        DisplayObject* mask = masked->root()->childAtDepth(1);
        DisplayObject* green = masked->root()->childAtDepth(2);
        QVERIFY(mask && green);
        mask->setScrollRect(QRectF(30 * 20, 0, 20 * 20, 20 * 20));
        green->setScriptMask(mask);
        img = masked->render(QSize(100, 100));
        QCOMPARE(at(img, 5, 15), qRgb(0, 255, 0));  // x 25 of the mask's space, moved by -30
        QCOMPARE(at(img, 55, 35), qRgb(0, 255, 0)); // beyond the rectangle, still masking
        QCOMPARE(at(img, 65, 15), qRgb(255, 255, 255));
        QCOMPARE(at(img, 15, 55), qRgb(255, 255, 255));
    }

    // endFill closes the shape with an edge back to where the fill began, and that edge is
    // drawn with the line in effect like the others: a right triangle of two 100 px legs
    // has lines all round.
    void drawnFillClosesWithItsLine()
    {
        Drawing d;
        d.lineStyle(4, {0, 0, 0, 255});
        FillStyle f;
        f.color = {255, 0, 0, 255};
        d.beginFill(f);
        d.lineTo(100, 0);
        d.lineTo(100, 100);
        d.endFill();
        double length = 0;
        for (const auto& g : d.geometry()->groups)
            for (const auto& l : g.lines)
                length += l.path.length();
        QVERIFY2(std::abs(length - 20 * (200 + 100 * std::sqrt(2.0))) < 1, QByteArray::number(length));
    }

    // The movie tool's effects demo, played through all its frames and drawn: the card's
    // shadow, the disc multiplied onto the card, the blurred halo, the input field and a
    // stream sound block for every frame.
    void effectsDemoPlaysAndDraws()
    {
        using L = kvm::EffectsDemoLayout;
        const std::vector<uint8_t> bytes = swf::writeSwf(kvm::buildEffectsDemo());
        const ReadResult read = readSwf(bytes.data(), bytes.size());
        QVERIFY(read.warnings.empty());
        int heads = 0, blocks = 0;
        for (const Tag& t : read.file.tags)
            if (const auto* u = t.as<UnknownTag>()) {
                heads += u->code == 45;
                blocks += u->code == 19;
            }
        QCOMPARE(heads, 1);
        QCOMPARE(blocks, L::frames);

        auto p = load(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        QVERIFY(p);
        const QImage first = p->render(QSize(550, 400)).convertToFormat(QImage::Format_RGB32);
        // Multiply: orange (255, 160, 0) times light blue (100, 180, 255).
        const QRgb mixed = first.pixel(L::discX - 30, L::discY);
        QVERIFY2(near(mixed, qRgb(100, 113, 0)), describe(mixed));
        // The disc alone over white keeps its colour.
        QVERIFY2(near(first.pixel(L::discX + 30, L::discY), qRgb(100, 180, 255)), describe(first.pixel(L::discX + 30, L::discY)));
        // The shadow falls below and right of the card, not above or left of it.
        const QRgb below = first.pixel((L::cardLeft + L::cardRight) / 2 - 40, L::cardBottom + 6);
        QVERIFY2(qRed(below) < 200 && qRed(below) == qGreen(below), describe(below));
        QCOMPARE(first.pixel((L::cardLeft + L::cardRight) / 2 - 40, L::cardTop - 6), qRgb(255, 255, 255));
        // The halo's blur spreads its violet past its 30 px radius, fading.
        const QRgb edge = first.pixel(420 + 36, 110);
        QVERIFY2(edge != qRgb(255, 255, 255) && qGreen(edge) > 60, describe(edge));
        // The field takes typing and shows its border.
        auto* field = dynamic_cast<TextField*>(p->findTarget(QStringLiteral("_root.answer_txt")));
        QVERIFY(field);
        QVERIFY(field->character());
        QVERIFY(!static_cast<const EditTextCharacter*>(field->character())->def->readOnly);
        QVERIFY(qRed(first.pixel(L::fieldLeft, (L::fieldTop + L::fieldBottom) / 2)) < 100);

        // Played to its last frame the disc has moved right off the card.
        for (int i = 1; i < L::frames; ++i)
            p->advance();
        const QImage last = p->render(QSize(550, 400)).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(near(last.pixel(L::discX - 30, L::discY), qRgb(255, 160, 0)), describe(last.pixel(L::discX - 30, L::discY)));
    }

    // From transparent black to opaque white, half way is grey at half opacity: over white
    // it shows as light grey, not as white.
    void gradientsMixChannelsBeforeAlpha()
    {
        DefineShape s = rect(1, 0, 0, 100, 100, {});
        FillStyle& f = s.shape.fillStyles[0];
        f.type = FillStyle::Linear;
        f.gradient.records = {{0, {0, 0, 0, 0}}, {255, {255, 255, 255, 255}}};
        f.matrix.scaleX = f.matrix.scaleY = int32_t(100 * 20 / 32768.0 * 65536);
        f.matrix.translateX = 50 * 20;
        f.matrix.translateY = 50 * 20;
        auto p = load(movie({s, place(1, 1), ShowFrame{}}));
        const QRgb mid = p->render(QSize(100, 100)).pixel(50, 50);
        QVERIFY2(qRed(mid) > 180 && qRed(mid) < 200, describe(mid));
    }

    // Mixed in linear light, a stop's colour is weighed by its alpha in linear light and
    // taken back to stored colour without undoing that, and the alpha then applies again
    // as the fill lies over white: half-transparent blue keeps less than full blue.
    // Opaque stops mix as plain linear light; mixed as stored, alpha applies once.
    void linearLightGradientsWeighStopsByAlpha_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<QRgb>("middle");
        QTest::newRow("linear, half transparent") << 1 << QColor(0, 0, 255, 128) << QColor(0, 0, 255, 128) << qRgb(127, 127, 221);
        QTest::newRow("linear, opaque") << 1 << QColor(255, 0, 0) << QColor(0, 0, 255) << qRgb(188, 0, 188);
        QTest::newRow("stored, half transparent") << 0 << QColor(0, 0, 255, 128) << QColor(0, 0, 255, 128) << qRgb(127, 127, 255);
    }
    void linearLightGradientsWeighStopsByAlpha()
    {
        QFETCH(int, mode);
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(QRgb, middle);
        DefineShape s = rect(1, 0, 0, 100, 100, {});
        FillStyle& f = s.shape.fillStyles[0];
        f.type = FillStyle::Linear;
        f.gradient.interpolationMode = uint8_t(mode);
        auto rgba = [](const QColor& c) { return Rgba{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), uint8_t(c.alpha())}; };
        f.gradient.records = {{0, rgba(from)}, {255, rgba(to)}};
        f.matrix.scaleX = f.matrix.scaleY = int32_t(100 * 20 / 32768.0 * 65536);
        f.matrix.translateX = 50 * 20;
        f.matrix.translateY = 50 * 20;
        auto p = load(movie({s, place(1, 1), ShowFrame{}}));
        const QRgb got = p->render(QSize(100, 100)).pixel(50, 50);
        QVERIFY2(std::abs(qRed(got) - qRed(middle)) <= 6 && std::abs(qGreen(got) - qGreen(middle)) <= 6
                     && std::abs(qBlue(got) - qBlue(middle)) <= 6,
                 describe(got));
    }

    // A 10 px line in a shape squeezed to a fifth of its height is 2 px thick where it runs
    // across, and stays 10 px thick where it runs along the squeeze; a line of one twip
    // still shows as a one-pixel hairline.
    void linesScaleWithTheirShape_data()
    {
        QTest::addColumn<int>("widthTwips");
        QTest::addColumn<int>("horizontalThickness");
        QTest::addColumn<int>("verticalThickness");
        QTest::newRow("10 px") << 200 << 2 << 10;
        QTest::newRow("hairline") << 1 << 1 << 1;
    }
    void linesScaleWithTheirShape()
    {
        QFETCH(int, widthTwips);
        QFETCH(int, horizontalThickness);
        QFETCH(int, verticalThickness);
        DefineShape s;
        s.version = 4;
        s.id = 1;
        s.bounds = {-400, 2400, -400, 10400};
        LineStyle l;
        l.width = uint16_t(widthTwips);
        l.color = {0, 0, 0, 255};
        s.shape.lineStyles = {l};
        // An L: down 500 px, then right 80 px.
        s.shape.records = {moveTo(0, 0, std::nullopt, std::nullopt, 1u), lineBy(0, 10000), lineBy(1600, 0)};
        PlaceObject p = place(1, 1, 20, 0);
        p.matrix->scaleY = 65536 / 5;
        p.matrix->translateY = 200;
        auto player = load(movie({s, p, ShowFrame{}}, 120, 120));
        const QImage img = player->render(QSize(120, 120));
        auto dark = [&](int x, int y) { return qRed(img.pixel(x, y)) < 128; };
        int across = 0, along = 0;
        for (int y = 95; y < 118; ++y)
            across += dark(60, y) ? 1 : 0; // the horizontal stroke at y = 110
        for (int x = 5; x < 40; ++x)
            along += dark(x, 50) ? 1 : 0;  // the vertical stroke at x = 20
        QVERIFY2(std::abs(across - horizontalThickness) <= 1, QByteArray::number(across));
        QVERIFY2(std::abs(along - verticalThickness) <= 1, QByteArray::number(along));
    }

    // The own filler's coverage against the area each pixel has inside the path, counted on
    // a 16 x 16 grid of samples per pixel by the painter's aliased filler: straight and
    // curved edges at fractions of a pixel, both fill rules where contours overlap, and a
    // path reaching past the area on every side.
    void coverageFillerMeasuresTheArea_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QRect>("area");
        QPainterPath rect;
        rect.addRect(QRectF(3.3, 2.6, 20.2, 15.7));
        QTest::newRow("rectangle") << rect << QRect(0, 0, 32, 24);
        QPainterPath ellipse;
        ellipse.addEllipse(QRectF(2.3, 3.1, 26.5, 17.3));
        QTest::newRow("ellipse") << ellipse << QRect(0, 0, 32, 24);
        QPainterPath triangle;
        triangle.moveTo(1.2, 1.7);
        triangle.lineTo(30.1, 9.3);
        triangle.lineTo(9.6, 22.9);
        QTest::newRow("triangle, edges leaning both ways") << triangle << QRect(0, 0, 32, 24);
        // Two rectangles overlapping in the middle third.
        QPainterPath a, b;
        a.addRect(QRectF(2, 4, 18, 14));
        b.addRect(QRectF(12, 4, 18, 14));
        QPainterPath windingSame = a;
        windingSame.addPath(b);
        windingSame.setFillRule(Qt::WindingFill);
        QTest::newRow("winding, same direction") << windingSame << QRect(0, 0, 32, 24);
        QPainterPath windingOpposite = a;
        windingOpposite.addPath(b.toReversed());
        windingOpposite.setFillRule(Qt::WindingFill);
        QTest::newRow("winding, opposite directions cancel") << windingOpposite << QRect(0, 0, 32, 24);
        QPainterPath oddEven = windingSame;
        oddEven.setFillRule(Qt::OddEvenFill);
        QTest::newRow("odd-even") << oddEven << QRect(0, 0, 32, 24);
        QPainterPath wide;
        wide.addEllipse(QRectF(-20.5, -10.25, 70.5, 40.3));
        QTest::newRow("past every side") << wide << QRect(0, 0, 32, 24);
        QTest::newRow("area away from the origin") << ellipse.translated(100.5, 40) << QRect(96, 40, 40, 24);
        // Wide enough for long stretches without edges: inside a fill, inside a ring's hole,
        // and along rows an edge only partly covers.
        const QPolygonF outer({{2.5, 10.3}, {20.7, 2.2}, {60.1, 2.6}, {77.4, 12.9}, {76.8, 40.2}, {40.3, 45.6}, {3.1, 38.8}});
        const QPolygonF inner({{22.4, 14.6}, {58.7, 13.2}, {55.1, 33.9}, {24.9, 32.2}});
        QPainterPath ring;
        ring.addPolygon(outer);
        ring.addPolygon(inner);
        ring.setFillRule(Qt::OddEvenFill);
        QTest::newRow("ring, odd-even") << ring << QRect(0, 0, 80, 48);
        QPainterPath hole;
        hole.addPolygon(inner);
        QPainterPath windingRing;
        windingRing.addPolygon(outer);
        windingRing.addPath(hole.toReversed());
        windingRing.setFillRule(Qt::WindingFill);
        QTest::newRow("ring, winding") << windingRing << QRect(0, 0, 80, 48);
        QPainterPath band;
        band.addRect(QRectF(1.25, 5.5, 77.5, 30.25));
        QTest::newRow("wide band with half-covered rows") << band << QRect(0, 0, 80, 48);
    }
    void coverageFillerMeasuresTheArea()
    {
        QFETCH(QPainterPath, path);
        QFETCH(QRect, area);
        QImage samples(area.size() * 16, QImage::Format_ARGB32_Premultiplied);
        samples.fill(Qt::transparent);
        {
            QPainter p(&samples);
            p.scale(16, 16);
            p.translate(-area.topLeft());
            p.fillPath(path, Qt::black);
        }
        CoverageFiller filler;
        const std::vector<uint8_t> got = filler.coverage(path, area);
        QCOMPARE(got.size(), size_t(area.width() * area.height()));
        int worst = 0;
        QByteArray where;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                int inside = 0;
                for (int j = 0; j < 16; ++j) {
                    const auto* line = reinterpret_cast<const QRgb*>(samples.constScanLine(y * 16 + j));
                    for (int i = 0; i < 16; ++i)
                        inside += qAlpha(line[x * 16 + i]) > 127 ? 1 : 0;
                }
                const int want = inside * 255 / 256, have = got[size_t(y * area.width() + x)];
                if (std::abs(want - have) > worst) {
                    worst = std::abs(want - have);
                    where = QByteArray::number(x) + "," + QByteArray::number(y) + ": " + QByteArray::number(have)
                        + " for " + QByteArray::number(want);
                }
            }
        // Sampling itself is off by up to half a sample along an edge (8 of 255).
        QVERIFY2(worst <= 10, where.constData());
    }

    // Lines through the own filler look as the painter strokes them, and a path the filler
    // declines (too large) is left for the painter.
    void coverageFillerPaintsLikeThePainter()
    {
        QPainterPath zigzag;
        zigzag.moveTo(10, 40);
        for (int i = 0; i < 12; ++i)
            zigzag.quadTo(15 + i * 15, i % 2 ? 5 : 75, 20 + i * 15, 40);
        QPen pen(QColor(20, 90, 160, 200), 3.5);
        pen.setJoinStyle(Qt::RoundJoin);
        QImage byPainter(200, 80, QImage::Format_ARGB32_Premultiplied), byFiller = byPainter;
        byPainter.fill(Qt::white);
        byFiller.fill(Qt::white);
        {
            QPainter p(&byPainter);
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(zigzag, pen);
        }
        CoverageFiller filler;
        // Written straight into the picture, and copied through a clip from a picture of its own.
        for (bool clipped : {false, true}) {
            byFiller.fill(Qt::white);
            {
                QPainter p(&byFiller);
                if (clipped)
                    p.setClipRect(QRect(0, 0, 200, 50));
                QPainterPath outline = QPainterPathStroker(pen).createStroke(zigzag);
                outline.setFillRule(Qt::WindingFill);
                QVERIFY(filler.fill(p, outline, pen.color(), byFiller.rect()));
            }
            int worst = 0;
            for (int y = 0; y < (clipped ? 50 : 80); ++y)
                for (int x = 0; x < 200; ++x) {
                    const QRgb a = byPainter.pixel(x, y), b = byFiller.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    worst = std::max(worst, d);
                }
            // The painter cuts curves into coarser lines, which shifts some edges by a fraction
            // of a pixel; no pixel changes by more than such a fraction.
            QVERIFY2(worst <= 32, QByteArray::number(worst));
            // The bottom of a curve, outside the clip.
            QVERIFY(byPainter.pixel(133, 57) != qRgb(255, 255, 255));
            QCOMPARE(byFiller.pixel(133, 57) == qRgb(255, 255, 255), clipped);
        }
        QPainterPath huge;
        huge.addRect(QRectF(0, 0, 4000, 4000));
        QImage big(4000, 4000, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&big);
        QVERIFY(!filler.fill(p, huge, Qt::black, big.rect()));
    }

    // A shape far larger than the target (a backdrop reaching past the stage) is kept as
    // the part of it that shows. Held still, moved by whole and part pixels, turned or
    // recoloured, it must show exactly what a player that keeps nothing draws.
    void keptLargeShapesFollowTheirPose()
    {
        const QByteArray bytes = movie({rect(1, -1000, -1000, 50, 1000, kTop), place(1, 1), ShowFrame{}});
        auto kept = load(bytes, true), plain = load(bytes, true);
        QVERIFY(kept && plain);
        plain->setPlainDrawing(true);
        ColorTransform tint;
        tint.rMul = 0.5;
        tint.gAdd = 60;
        const std::pair<QTransform, ColorTransform> poses[] = {
            {QTransform(), ColorTransform()},
            {QTransform::fromTranslate(200, 0), ColorTransform()},  // whole pixels
            {QTransform::fromTranslate(210, 130), ColorTransform()}, // half a pixel across
            {QTransform().rotate(10), ColorTransform()},
            {QTransform::fromTranslate(210, 130), tint},
        };
        QImage last;
        for (const auto& [m, cx] : poses) {
            for (Player* p : {kept.get(), plain.get()}) {
                p->root()->displayList().at(1)->setMatrix(m);
                p->root()->displayList().at(1)->setColorTransform(cx);
            }
            const QImage want = plain->render(QSize(100, 100));
            QVERIFY(want != last);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(kept->render(QSize(100, 100)), want);
            last = want;
        }
    }

    // A script's bitmap shown scaled is kept resampled while its pixels, pose and colours
    // hold still; new pixels, a move or a tint show at once, as a player that keeps
    // nothing draws them. See-through pixels are blended over what lies beneath.
    void keptScaledBitmapsFollowTheirPixels_data()
    {
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<double>("scale");
        QTest::newRow("enlarged") << false << 7.2;
        QTest::newRow("enlarged, smoothed") << true << 7.2;
        QTest::newRow("shrunk, smoothed") << true << 0.45;
    }
    void keptScaledBitmapsFollowTheirPixels()
    {
        QFETCH(bool, smooth);
        QFETCH(double, scale);
        struct Pixels : PixelSource {
            QImage image{24, 24, QImage::Format_ARGB32_Premultiplied};
            uint64_t changes = 0;
            QImage picture() const override { return image; }
            uint64_t version() const override { return changes; }
            void paint(int seed)
            {
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const int a = 80 + (x * 7 + y * 3 + seed) % 176;
                        image.setPixel(x, y, qPremultiply(qRgba((x * 11 + seed) % 256, (y * 13) % 256, seed % 256, a)));
                    }
                ++changes;
            }
        };
        const QByteArray bytes = movie({rect(1, 0, 0, 100, 100, kBackdrop), place(1, 1), ShowFrame{}});
        auto kept = load(bytes, true), plain = load(bytes, true);
        QVERIFY(kept && plain);
        plain->setPlainDrawing(true);
        std::vector<std::shared_ptr<Pixels>> sources;
        for (Player* p : {kept.get(), plain.get()}) {
            auto pixels = std::make_shared<Pixels>();
            pixels->paint(0);
            sources.push_back(pixels);
            DisplayObject* b = p->root()->insertChild(
                2, std::make_unique<BitmapObject>(*p, pixels, BitmapObject::Snapping::Auto, smooth));
            b->setMatrix(QTransform(scale, 0, 0, scale, 97, 143));
        }
        ColorTransform fade;
        fade.aMul = 0.5;
        fade.bAdd = 40;
        QImage last;
        for (int step = 0; step < 4; ++step) {
            for (size_t k = 0; k < 2; ++k) {
                DisplayObject* b = (k == 0 ? kept : plain)->root()->displayList().at(2).get();
                if (step == 1)
                    sources[k]->paint(90);
                if (step == 2)
                    b->setMatrix(QTransform(scale, 0, 0, scale, 97 + 20 * 3.5, 143));
                if (step == 3)
                    b->setColorTransform(fade);
            }
            const QImage want = plain->render(QSize(100, 100));
            QVERIFY(want != last);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(kept->render(QSize(100, 100)), want);
            last = want;
        }
    }

    // A script's drawing is kept as a picture while it holds still; the picture must give
    // way as soon as the script draws something else, even when the new drawing's shape
    // is built where the old one lay. The plain renderer, which keeps nothing, must agree.
    void keptDrawingsFollowTheScript()
    {
        auto draw = [](MovieClip& clip, Rgba colour, double width) {
            Drawing& d = clip.drawingForScript();
            d.clear();
            FillStyle f;
            f.type = FillStyle::Linear;
            f.matrix.scaleX = f.matrix.scaleY = 30 << 16;
            f.gradient.records = {{0, colour}, {255, {0, 0, 0, 255}}};
            d.lineStyle(3, {10, 10, 10, 255});
            d.lineGradient(f);
            d.beginFill(f);
            d.moveTo(10, 10);
            d.curveTo(width, 0, width, 40);
            d.lineTo(20, 70);
            d.endFill();
        };
        auto difference = [](const QImage& a, const QImage& b) {
            int worst = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))});
                }
            return worst;
        };
        const QByteArray bytes = movie({sprite(1, {ShowFrame{}}), place(1, 1), ShowFrame{}}, 100, 100);
        auto kept = load(bytes, true), plain = load(bytes, true);
        QVERIFY(kept && plain);
        plain->setPlainDrawing(true);
        auto clipOf = [](Player& p) -> MovieClip& { return static_cast<MovieClip&>(*p.root()->displayList().at(1)); };
        const QSize size(100, 100);
        draw(clipOf(*kept), {255, 0, 0, 255}, 80);
        draw(clipOf(*plain), {255, 0, 0, 255}, 80);
        const QImage first = kept->render(size);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(difference(kept->render(size), first) <= 3, "drawn from its picture");
        QVERIFY2(difference(plain->render(size), first) <= 3, "plain renderer");
        for (const auto& [colour, width] : {std::pair<Rgba, double>{{0, 0, 255, 255}, 80}, {{0, 0, 255, 255}, 60}}) {
            draw(clipOf(*kept), colour, width);
            draw(clipOf(*plain), colour, width);
            const QImage want = plain->render(size);
            QVERIFY(difference(want, first) > 100);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(difference(kept->render(size), want) <= 3, "changed drawing");
        }
    }

    // A shape drawn again and again under changing colour transforms is kept as one
    // untinted picture: each copy must still show its own transform, edges included, as
    // the shape drawn directly would.
    void tintedCopiesOfOnePictureMatchTheShape()
    {
        DefineShape s;
        s.version = 4;
        s.id = 1;
        s.bounds = {-60, 460, -60, 460};
        FillStyle f;
        f.color = {40, 160, 220, 255};
        s.shape.fillStyles = {f};
        LineStyle l;
        l.width = 50;
        l.color = {10, 10, 10, 255};
        s.shape.lineStyles = {l};
        s.shape.records = {moveTo(0, 0, std::nullopt, 1u, 1u), lineBy(400, 0), lineBy(-100, 400), lineBy(-300, -400)};
        auto tinted = [](PlaceObject p, CxForm c) {
            p.cxform = c;
            return p;
        };
        const CxForm red{128, 64, 64, 256, 120, 0, 0, 0};
        const CxForm faded{256, 256, 256, 128, 0, 0, 0, 0};
        // Frames place the same triangle at the same fractions of a pixel with one
        // transform after another, so that later frames draw it from its picture.
        std::vector<Tag> tags;
        for (int frame = 0; frame < 6; ++frame) {
            const CxForm c = frame % 2 ? red : faded;
            PlaceObject p = tinted(place(1, 1, 10, 10), c);
            if (frame > 0) {
                p.characterId.reset();
                p.move = true;
            }
            tags.push_back(p);
            tags.push_back(ShowFrame{});
        }
        auto player = load(movie(tags, 60, 60), true);
        // Reference: a fresh player draws each frame's picture once, without pictures kept.
        auto reference = [&](int frame) {
            auto fresh = load(movie(tags, 60, 60), true);
            for (int i = 0; i < frame; ++i)
                fresh->advance();
            return fresh->render(QSize(60, 60));
        };
        for (int frame = 0; frame < 6; ++frame) {
            if (frame > 0)
                player->advance();
            const QImage got = player->render(QSize(60, 60));
            const QImage want = reference(frame);
            int worst = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            QVERIFY2(worst <= 3, QByteArray("frame ") + QByteArray::number(frame) + " off by " + QByteArray::number(worst));
        }
    }

};

QTEST_MAIN(TestSwfRender)
#include "tst_swfrender.moc"
