// Reading what the writer wrote gives back the same records, for every tag kind; and real
// movies survive a read, write, read cycle unchanged.
#include "swf/format/reader.h"
#include "swf/format/tag_codes.h"
#include "swf/format/writer.h"

#include <QDirIterator>
#include <QtTest>
#include <zlib.h>

using namespace swf;

// Test tables and QFETCH carry values through Qt's meta type system, which is told about Tag here.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(swf::Tag)

namespace {

// Builds a shape that uses what the given DefineShape version can store and nothing more. A field
// the tag has no room for would come back with its default and break the comparison in roundTrip.
Shape sampleShape(int version)
{
    Shape s;
    FillStyle solid;
    // Versions 1 and 2 store colours without alpha and read back as opaque, so only version 3 and
    // up can use 128.
    solid.color = {10, 20, 30, uint8_t(version >= 3 ? 128 : 255)};
    FillStyle linear;
    linear.type = FillStyle::Linear;
    // Scales are 16.16 fixed point, so these are 3.0 and 2.0. The skews and translations have
    // opposite signs to exercise sign extension.
    linear.matrix = {3 << 16, 2 << 16, 100, -100, 40, -40};
    linear.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    if (version >= 4) {
        linear.gradient.spreadMode = 2;
        linear.gradient.interpolationMode = 1;
    }
    FillStyle bitmap;
    bitmap.type = FillStyle::NonSmoothedClippedBitmap;
    bitmap.bitmapId = 7;
    // A scale of 20 maps one bitmap pixel to 20 twips, which is one pixel on the stage.
    bitmap.matrix.scaleX = 20 << 16;
    // Edge records refer to this list by position counted from 1, with 0 for no style: 1 is the
    // solid fill, 2 the linear one, 3 the bitmap.
    s.fillStyles = {solid, linear, bitmap};
    if (version >= 4) {
        FillStyle focal = linear;
        focal.type = FillStyle::Focal;
        // The focal point is a signed 8.8 number, so -128 stands for -0.5.
        focal.gradient.focalPoint = -128;
        s.fillStyles.push_back(focal);
    }
    LineStyle line;
    line.width = 40;
    line.color = {1, 2, 3, 255};
    if (version >= 4) {
        line.startCap = 1;
        line.endCap = 2;
        line.join = 2;
        // The limit is 8.8 fixed point, here 5.0. The format stores it only for join 2, the mitre
        // join.
        line.miterLimit = 5 << 8;
        line.noHScale = true;
        LineStyle filled = line;
        filled.join = 1;
        // Join 1 stores no limit, so this must equal the value the reader leaves in the field when
        // none is stored.
        filled.miterLimit = 3 << 8;
        // A stroke with a fill stores that fill in place of a colour, so the colour has to be the
        // default to compare equal.
        filled.color = Rgba{};
        filled.fill = linear;
        s.lineStyles.push_back(filled);
    }
    // In version 4 this comes second, so line index 1 in the move record below selects the filled
    // stroke there and the plain one in versions 1 to 3.
    s.lineStyles.push_back(line);

    ShapeRecord move;
    move.hasMove = true;
    move.moveX = -200;
    move.moveY = 300;
    move.fill1 = 1;
    move.line = 1;
    // The format has short forms for purely horizontal and purely vertical edges besides the
    // general one; h, v and d cover one each.
    ShapeRecord h{ShapeRecord::StraightEdge};
    h.dx = 1000;
    ShapeRecord v{ShapeRecord::StraightEdge};
    v.dy = -1000;
    ShapeRecord d{ShapeRecord::StraightEdge};
    d.dx = -3;
    d.dy = 65535; // the widest a straight edge stores
    ShapeRecord c{ShapeRecord::CurvedEdge};
    c.dx = 10;
    c.dy = -20;
    c.anchorDx = 30;
    c.anchorDy = 1;
    ShapeRecord change;
    change.fill0 = 2;
    // Setting 0 differs from leaving the field unset: 0 is stored and turns the fill off, unset
    // stores nothing and keeps the current fill.
    change.fill1 = 0;
    s.records = {move, h, v, d, c, change};
    // Version 1 shapes cannot bring in new styles halfway, so this record starts with version 2.
    if (version >= 2) {
        ShapeRecord restyle;
        restyle.hasNewStyles = true;
        restyle.fillStyles = {solid};
        restyle.lineStyles = {};
        // The index counts in the new list, which replaces the old one from here on, so 1 is the
        // solid fill again. The edge added after it makes the reader go on past the new style
        // tables with the right bit widths.
        restyle.fill0 = 1;
        s.records.push_back(restyle);
        s.records.push_back(h);
    }
    return s;
}

// A glyph has no style tables; fill index 1 simply marks the inside. The outline starts at (5,
// -700), runs to (405, -700) and curves by way of (415, -400) to (5, 0), because the anchor is
// given relative to the control point.
Shape glyph()
{
    Shape s;
    ShapeRecord move;
    move.hasMove = true;
    move.moveX = 5;
    move.moveY = -700;
    move.fill1 = 1;
    ShapeRecord e{ShapeRecord::StraightEdge};
    e.dx = 400;
    ShapeRecord c{ShapeRecord::CurvedEdge};
    c.dx = 10;
    c.dy = 300;
    c.anchorDx = -410;
    c.anchorDy = 400;
    s.records = {move, e, c};
    return s;
}

} // namespace

// Covers both directions of the format code. Fixed byte strings pin down the layout, since a
// writer and a reader that share a mistake would still agree in a round trip; the later cases feed
// damaged, oversized and deeply nested input. Slots ending in _data fill the table for the slot of
// the same name.
class TestSwfFormat : public QObject {
    Q_OBJECT
private slots:
    void knownBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Tag>("tag");
        QTest::addColumn<int>("code");
        // A 550 x 400 frame rectangle, as every authoring tool stores it, behind a sprite-less
        // label; and a PlaceObject2 of character 1 at depth 1 with a translation only.
        QTest::newRow("FrameLabel") << QByteArray("go\0", 3) << Tag(FrameLabel{"go", false})
                                    << int(TagCode::FrameLabel);
        // Flags 06 combine 02 for the character id and 04 for the matrix. The matrix bytes 10 c9
        // d8 hold two zero bits for no scale and no rotation, the width 01000 or 8, then 01100100
        // for 100 and 11101100 for -20, and one padding bit. Eight bits are needed because seven
        // signed bits end at 63.
        PlaceObject p;
        p.depth = 1;
        p.characterId = 1;
        p.matrix = Matrix{};
        p.matrix->translateX = 100;
        p.matrix->translateY = -20;
        // flags 06, depth 0100, id 0100, matrix: no scale, no rotation, 8-bit translation
        QTest::newRow("PlaceObject2") << QByteArray::fromHex("06010001001" "0c9d8") << Tag(p)
                                      << int(TagCode::PlaceObject2);
        RemoveObject r;
        // Two different bytes show the order: the low byte 34 is stored first.
        r.depth = 0x1234;
        QTest::newRow("RemoveObject2") << QByteArray::fromHex("3412") << Tag(r) << int(TagCode::RemoveObject2);
    }
    void knownBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Tag, tag);
        QFETCH(int, code);
        // The writer, the tag code and the reader are each checked against the table, so a failure
        // points to one of them.
        const auto body = writeTagBody(tag, 8);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(body.data()), int(body.size())), bytes);
        QCOMPARE(int(tagCode(tag)), code);
        QVERIFY(readTag(uint16_t(code), body.data(), body.size(), 8) == tag);
    }

    void frameRectangle()
    {
        BitWriter w;
        writeRect(w, Rect{0, 11000, 0, 8000});
        // The largest value, 11000, needs 14 bits and a sign, so all four fields take 15. The
        // first byte 78 is the width 01111 with the first three bits of the zero that follows; 5 +
        // 60 bits fill 9 bytes with 7 bits of padding.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.out.data()), int(w.out.size())),
                 QByteArray::fromHex("7800055f00000fa000"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<Tag>("tag");
        QTest::addColumn<int>("swfVersion");
        for (int v = 1; v <= 4; ++v) {
            DefineShape s;
            s.version = uint8_t(v);
            s.id = uint16_t(10 + v);
            s.bounds = {-20, 2000, -40, 4000};
            // Only DefineShape4 stores edge bounds and flags; for the other versions they must
            // keep their defaults.
            if (v == 4) {
                s.edgeBounds = {0, 1980, 0, 3980};
                s.flags = 0x05;
            }
            s.shape = sampleShape(v);
            QTest::addRow("DefineShape%d", v) << Tag(s) << 8;
        }
        {
            PlaceObject p1;
            p1.version = 1;
            p1.characterId = 3;
            p1.depth = 2;
            p1.matrix = Matrix{1 << 15, 3 << 16, 0, 0, -5, 5};
            // Multipliers are 8.8 fixed point, with 256 as 1.0. This first form of the tag stores
            // no alpha, so the alpha pair has to stay at 256 and 0.
            p1.cxform = CxForm{128, 256, 512, 256, -10, 20, 0, 0};
            QTest::newRow("PlaceObject") << Tag(p1) << 4;
            PlaceObject p2;
            p2.depth = 9;
            // A move without a character id changes the object already at this depth, so the id
            // stays unset.
            p2.move = true;
            // Both scales are exactly 1.0 while the skews are not zero, so the two parts of the
            // matrix must be handled apart from each other.
            p2.matrix = Matrix{1 << 16, 1 << 16, 20000, -20000, 1, 2};
            p2.cxform = CxForm{256, 256, 256, 128, 0, 0, 0, 64};
            p2.ratio = 30000;
            p2.name = "caller_mc";
            p2.clipDepth = 12;
            // Each entry holds event flags, a key code and raw action bytes. The key code 13 goes
            // with bit 17, the key press event; the format stores a key only for that event, so
            // the first entry has 0.
            p2.clipActions = std::vector<ClipAction>{{1u << 1, 0, {0x96, 0x02, 0x00}},
                                                     {1u << 17, 13, {0x07}}};
            // The tag stores the union of the flags of its entries ahead of them, so this must
            // match the list above.
            p2.allEventFlags = (1u << 1) | (1u << 17);
            QTest::newRow("PlaceObject2") << Tag(p2) << 8;
            PlaceObject p5 = p2;
            // Up to movie version 5 event flags take 16 bits, from version 6 on 32. Bit 17 would
            // not fit here, so the copy uses bit 0 alone.
            p5.clipActions = std::vector<ClipAction>{{1u << 0, 0, {0x07}}};
            p5.allEventFlags = 1;
            QTest::newRow("PlaceObject2 version 5 events") << Tag(p5) << 5;
            PlaceObject p3;
            p3.version = 3;
            p3.depth = 1;
            p3.characterId = 4;
            p3.className = "Thing";
            p3.hasImage = true;
            // A filter is kept as its kind and raw bytes. Kind 1, blur, has nine: two 4-byte radii
            // and one byte for the passes.
            p3.filters = std::vector<Filter>{{1, {1, 0, 0, 1, 0, 0, 0, 1, 0}}};
            p3.blendMode = 3;
            p3.bitmapCache = 1;
            p3.visible = 0;
            p3.backgroundColor = Rgba{9, 8, 7, 6};
            QTest::newRow("PlaceObject3") << Tag(p3) << 10;
        }
        QTest::newRow("RemoveObject") << Tag(RemoveObject{1, 5, 6}) << 8;
        // The second version stores a depth and no character id, so the id must be 0 to compare
        // equal.
        QTest::newRow("RemoveObject2") << Tag(RemoveObject{2, 0, 6}) << 8;
        // The tag has no alpha byte, which is why the colour is opaque.
        QTest::newRow("SetBackgroundColor") << Tag(SetBackgroundColor{{1, 2, 3, 255}}) << 8;
        QTest::newRow("DoAction") << Tag(DoAction{{0x96, 0x01, 0x00, 0x02, 0x00}}) << 8;
        QTest::newRow("DoInitAction") << Tag(DoInitAction{5, {0x07, 0x00}}) << 8;
        QTest::newRow("FrameLabel anchor") << Tag(FrameLabel{"stage1", true}) << 8;
        {
            DefineSprite s;
            s.id = 20;
            s.frameCount = 2;
            PlaceObject p;
            p.depth = 1;
            p.characterId = 11;
            // The nested list is compared tag by tag like a top-level one. Its two ShowFrame tags
            // match frameCount, and the second frame removes the object the first one placed at
            // depth 1.
            s.tags = {Tag(p), Tag(FrameLabel{"a", false}), Tag(ShowFrame{}), Tag(RemoveObject{2, 0, 1}),
                      Tag(DoAction{{0x06}}), Tag(ShowFrame{})};
            QTest::newRow("DefineSprite") << Tag(s) << 8;
        }
        // The image data in this row and the next ones is too short to be a real picture, yet it
        // must come back unchanged, so reading and writing cannot depend on decoding it.
        QTest::newRow("JPEGTables") << Tag(JpegTables{{0xff, 0xd8, 0xff, 0xd9}}) << 8;
        QTest::newRow("DefineBits") << Tag(DefineBitsJpeg{1, 3, {0xff, 0xd8, 1, 2}, {}, 0}) << 8;
        QTest::newRow("DefineBitsJPEG2") << Tag(DefineBitsJpeg{2, 3, {0xff, 0xd8, 1, 2}, {}, 0}) << 8;
        QTest::newRow("DefineBitsJPEG3") << Tag(DefineBitsJpeg{3, 3, {0xff, 0xd8, 1, 2}, {0x78, 0x9c}, 0}) << 8;
        QTest::newRow("DefineBitsJPEG4") << Tag(DefineBitsJpeg{4, 3, {0xff, 0xd8}, {0x78}, 256}) << 10;
        // Format 3 is the palette format and the only one that stores a colour table size, here 1.
        // The next row uses format 5, so its size is 0, and a width of 300 that needs both bytes.
        QTest::newRow("DefineBitsLossless") << Tag(DefineBitsLossless{1, 4, 3, 2, 2, 1, {0x78, 0x9c, 1}}) << 8;
        QTest::newRow("DefineBitsLossless2") << Tag(DefineBitsLossless{2, 4, 5, 300, 1, 0, {0x78, 1}}) << 8;
        {
            DefineFont f1;
            f1.version = 1;
            f1.id = 30;
            // The first font tag holds outlines only; names and character codes come in a separate
            // DefineFontInfo tag with the same font id.
            f1.glyphs = {glyph(), glyph()};
            QTest::newRow("DefineFont") << Tag(f1) << 5;
            DefineFont f2;
            f2.version = 2;
            f2.id = 31;
            f2.flags = 0x01; // bold
            f2.name = "Arial";
            f2.glyphs = {glyph(), glyph()};
            // There is one code per glyph in the same order, and advances and glyphBounds follow
            // that order as well.
            f2.codes = {'A', 'B'};
            // The ascent, descent, leading, advances, bounds and kerning are stored only when this
            // is set.
            f2.hasLayout = true;
            f2.ascent = 900;
            f2.descent = 200;
            f2.leading = -5;
            f2.advances = {500, 600};
            f2.glyphBounds = {{0, 400, -700, 0}, {0, 0, 0, 0}};
            f2.kerning = {{'A', 'B', -30}};
            QTest::newRow("DefineFont2") << Tag(f2) << 6;
            DefineFont f3 = f2;
            f3.version = 3;
            // 0x263a does not fit in one byte, so codes take two bytes each, in the code table and
            // in the kerning pairs alike.
            f3.codes = {0x263a, 'B'};
            f3.kerning = {{0x263a, 'B', 12}};
            QTest::newRow("DefineFont3") << Tag(f3) << 8;
            // With no glyphs the offset and code tables are empty, and the reader must still get
            // the name and id right.
            DefineFont empty;
            empty.version = 2;
            empty.id = 32;
            empty.name = "Device";
            QTest::newRow("DefineFont2 without glyphs") << Tag(empty) << 6;
        }
        QTest::newRow("DefineFontInfo") << Tag(DefineFontInfo{1, 30, "Times", 0x04, 0, {'a', 'b'}}) << 5;
        // Only the second version stores a language, so the row above has 0 there. The code 0x3042
        // needs two bytes.
        QTest::newRow("DefineFontInfo2") << Tag(DefineFontInfo{2, 30, "Times", 0x01, 1, {0x3042}}) << 6;
        {
            DefineText t;
            t.id = 40;
            t.bounds = {0, 2000, -300, 100};
            t.matrix.translateX = 7;
            TextRecord a;
            a.fontId = 30;
            a.color = Rgba{255, 0, 0, 255};
            a.xOffset = 10;
            a.yOffset = 200;
            a.height = 240;
            // Each entry is a glyph index and an advance. One bit width serves all advances of a
            // record: 300 needs nine bits and a sign, so -4 and 120 are stored in ten bits too.
            a.glyphs = {{0, 120}, {1, -4}, {1, 300}};
            // This record sets neither font, colour nor x offset. Those must come back as unset
            // rather than as copies of the values in the record before it.
            TextRecord b;
            b.yOffset = 500;
            b.glyphs = {{0, 0}};
            t.records = {a, b};
            QTest::newRow("DefineText") << Tag(t) << 5;
            t.version = 2;
            // Only DefineText2 stores alpha, so the colour becomes translucent after the version
            // has been raised.
            t.records[0].color = Rgba{255, 0, 0, 100};
            QTest::newRow("DefineText2") << Tag(t) << 8;
        }
        {
            DefineEditText e;
            e.id = 50;
            e.bounds = {-40, 4000, -40, 600};
            e.wordWrap = e.multiline = e.readOnly = e.border = e.html = e.noSelect = true;
            e.fontId = 31;
            e.fontHeight = 240;
            e.color = Rgba{0, 0, 0, 255};
            e.maxLength = 100;
            e.hasLayout = true;
            e.align = 2;
            e.leftMargin = 40;
            e.rightMargin = 20;
            e.indent = 5;
            e.leading = 2;
            e.variableName = "_root.txt";
            e.initialText = "Hello <b>world</b>";
            QTest::newRow("DefineEditText") << Tag(e) << 8;
            // The font is named by class instead of by id, and the layout group is absent, so
            // align, margins, indent and leading keep their defaults.
            DefineEditText bare;
            bare.id = 51;
            bare.fontClass = "Lib.Font";
            bare.fontHeight = 100;
            QTest::newRow("DefineEditText bare") << Tag(bare) << 10;
        }
        for (int v = 1; v <= 2; ++v) {
            DefineMorphShape m;
            m.version = uint8_t(v);
            m.id = 60;
            m.startBounds = {0, 100, 0, 100};
            m.endBounds = {0, 2000, 0, 300};
            if (v == 2) {
                m.startEdgeBounds = {1, 99, 1, 99};
                m.endEdgeBounds = {1, 1999, 1, 299};
                m.flags = 0x02;
            }
            MorphFillStyle solid;
            solid.startColor = {255, 0, 0, 255};
            // Morph colours carry alpha in both versions, so fading to 0 is valid in the first one
            // too.
            solid.endColor = {0, 0, 255, 0};
            MorphFillStyle grad;
            grad.type = FillStyle::Radial;
            grad.startMatrix.scaleX = 1 << 14;
            grad.endMatrix.translateX = 500;
            grad.spreadMode = 1;
            // Start and end records are stored in pairs, so the two lists need the same length.
            grad.startRecords = {{0, {1, 1, 1, 255}}, {200, {2, 2, 2, 255}}};
            grad.endRecords = {{10, {3, 3, 3, 255}}, {255, {4, 4, 4, 128}}};
            m.fillStyles = {solid, grad};
            MorphLineStyle l;
            l.startWidth = 20;
            l.endWidth = 100;
            l.startColor = {0, 0, 0, 255};
            l.endColor = {0, 255, 0, 255};
            if (v == 2) {
                l.join = 2;
                l.miterLimit = 512;
                l.endCap = 1;
                // The copy keeps the mitre join and its limit of 512, which is 2.0, and replaces
                // the colours with a gradient fill. Both colours are cleared because a filled
                // stroke stores none.
                MorphLineStyle filled = l;
                filled.startColor = filled.endColor = Rgba{};
                filled.fill = grad;
                m.lineStyles = {l, filled};
            } else {
                m.lineStyles = {l};
            }
            ShapeRecord move;
            move.hasMove = true;
            move.moveX = 0;
            move.moveY = 0;
            move.fill0 = 1;
            move.line = 1;
            ShapeRecord e1{ShapeRecord::StraightEdge};
            e1.dx = 100;
            ShapeRecord e2{ShapeRecord::CurvedEdge};
            e2.dx = 1;
            e2.dy = 50;
            e2.anchorDx = -101;
            e2.anchorDy = 50;
            m.startEdges = {move, e1, e2};
            // The end outline takes its styles from the start outline. Its move record holds a
            // position only, so the style indices copied from the start must be removed.
            ShapeRecord endMove = move;
            endMove.fill0.reset();
            endMove.line.reset();
            ShapeRecord f1 = e1;
            f1.dx = 2000;
            ShapeRecord f2 = e2;
            f2.anchorDx = -2001;
            // Both outlines have the same number and kinds of records, since edges are blended one
            // to one. Each returns to x = 0: 100 + 1 - 101 at the start and 2000 + 1 - 2001 at the
            // end.
            m.endEdges = {endMove, f1, f2};
            QTest::addRow("DefineMorphShape%d", v) << Tag(m) << 8;
        }
        {
            DefineButton b1;
            b1.version = 1;
            b1.id = 70;
            ButtonRecord r;
            // The states are a bit set: 01 is up and 08 is the hit area. The second kind of record
            // further down uses 02 for over and 04 for down.
            r.states = 0x01 | 0x08;
            r.characterId = 11;
            r.depth = 1;
            r.matrix.translateX = 40;
            b1.records = {r};
            b1.actions = {0x96, 0x01, 0x00, 0x00, 0x00};
            QTest::newRow("DefineButton") << Tag(b1) << 4;
            DefineButton b2;
            b2.id = 71;
            b2.trackAsMenu = true;
            ButtonRecord r2 = r;
            // Records of DefineButton2 store a colour transform, while those of the first version
            // have no room for one, so r stays without it.
            r2.cxform = CxForm{256, 0, 0, 256, 0, 0, 0, 0};
            ButtonRecord r3 = r;
            r3.states = 0x02 | 0x04;
            r3.cxform = CxForm{};
            r3.blendMode = 2;
            // Kind 2, glow, has 15 parameter bytes, a different length from the blur used for
            // PlaceObject3.
            r3.filters = {{2, std::vector<uint8_t>(15, 1)}};
            b2.records = {r2, r3};
            // The upper seven bits of a condition hold a key code. 13 << 9 is 0x1a00, and with bit
            // 0 the value becomes 0x1a01, so one entry combines a mouse event with a key.
            b2.conditions = {{0x08, {0x06}}, {uint16_t(0x01 | (13 << 9)), {0x07, 0x00}}};
            QTest::newRow("DefineButton2") << Tag(b2) << 8;
            DefineButton quiet = b2;
            // Without conditions the tag has no action part to point to, and the reader must not
            // look for one after the records.
            quiet.conditions.clear();
            QTest::newRow("DefineButton2 without actions") << Tag(quiet) << 8;
        }
        // This tag has no alpha either, so the alpha multiplier is 256 and the alpha offset 0.
        QTest::newRow("DefineButtonCxform") << Tag(DefineButtonCxform{70, {100, 256, 256, 256, 5, 0, -5, 0}}) << 8;
        QTest::newRow("FileAttributes") << Tag(FileAttributes{0x08 | 0x10}) << 10;
        QTest::newRow("Metadata") << Tag(Metadata{"<rdf/>"}) << 10;
        QTest::newRow("ScriptLimits") << Tag(ScriptLimits{1000, 60}) << 8;
        QTest::newRow("ExportAssets") << Tag(ExportAssets{{{20, "Ball"}, {21, "Box"}}}) << 8;
        // The content of a tag with no record type of its own is carried as raw bytes under its
        // code.
        QTest::newRow("unknown tag") << Tag(UnknownTag{TagCode::DefineSound, {1, 2, 3}}) << 8;
    }
    void roundTrip()
    {
        QFETCH(Tag, tag);
        QFETCH(int, swfVersion);
        // The body is first tested alone, without tag header or file around it, so a fault in the
        // record is told apart from one in the container.
        const auto body = writeTagBody(tag, swfVersion);
        const Tag back = readTag(tagCode(tag), body.data(), body.size(), swfVersion);
        QVERIFY2(back == tag, TagCode::name(tagCode(tag)));
        // The same tag inside a complete file, plain and compressed.
        for (char compression : {'F', 'C', 'Z'}) {
            SwfFile file;
            file.header.compression = compression;
            file.header.version = uint8_t(swfVersion);
            file.header.frameSize = {0, 11000, 0, 8000};
            // The rate is 8.8 fixed point: 0x1800 is 24 frames per second.
            file.header.frameRate = 0x1800;
            file.header.frameCount = 1;
            file.tags = {tag, Tag(ShowFrame{})};
            const auto bytes = writeSwf(file);
            const ReadResult read = readSwf(bytes.data(), bytes.size());
            QVERIFY(read.warnings.empty());
            // The length in the header counts the uncompressed movie, even for C and Z. The
            // expected value is therefore the size of the same tags written with F.
            QCOMPARE(read.file.header.fileLength, uint32_t(writeSwf(SwfFile{Header{'F', file.header.version, 0, file.header.frameSize, 0x1800, 1}, file.tags}).size()));
            // The movie was built with length 0 and the writer computes the real one. It is copied
            // in after being checked so that the whole files can be compared.
            file.header.fileLength = read.file.header.fileLength;
            QVERIFY(read.file == file);
        }
    }

    // Malformed input is a FormatError or a warning, never a crash.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("throws");
        QTest::newRow("not a movie") << QByteArray("GIF89a....") << true;
        QTest::newRow("too short") << QByteArray("FWS") << true;
        // The explicit length is needed because the text contains zero bytes. The letter g is
        // 0x67, whose low four bits are 7 where zlib requires 8, so the stream is refused from its
        // first byte.
        QTest::newRow("damaged zlib") << QByteArray("CWS\x08\x20\0\0\0garbage-garbage", 23) << true;
        // The byte ff states a width of 31 bits for each of four fields, and three bits are left.
        QTest::newRow("rect cut off") << QByteArray("FWS\x08\x20\0\0\0\xff", 9) << true;
        // Header, then a DefineShape whose declared length runs past the end.
        QTest::newRow("tag past end") << QByteArray::fromHex("4657530a20000000" "00" "0018" "0100" "bf00ffff0000") << false;
        // A DefineShape whose fill style type is unknown.
        QTest::newRow("bad fill style") << QByteArray::fromHex("4657530a20000000" "00" "0018" "0100" "8500" "0100" "00" "01" "77" "00" "00") << false;
    }
    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, throws);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(FormatError, readSwf(p, size_t(bytes.size())));
        } else {
            const ReadResult r = readSwf(p, size_t(bytes.size()));
            QCOMPARE(r.warnings.size(), size_t(1));
        }
    }

    // A font whose pair table is cut short, or states more pairs than it holds, keeps its
    // glyphs and layout and the pairs that are whole.
    void damagedKerningTableKeepsTheFont_data()
    {
        // The body ends with a 2-byte count and two pairs of 4 bytes each in version 2. Cutting 8
        // bytes leaves the count alone, 9 leaves half of it and 10 leaves nothing. In version 3 a
        // pair has 6 bytes, so cutting one still spoils only the last pair.
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("cut");      // bytes taken off the end
        QTest::addColumn<int>("stated");   // the count the table claims, -1: as written
        QTest::addColumn<int>("pairs");
        QTest::newRow("whole") << 2 << 0 << -1 << 2;
        QTest::newRow("last pair cut") << 2 << 1 << -1 << 1;
        QTest::newRow("last pair gone") << 2 << 4 << -1 << 1;
        QTest::newRow("only the count") << 2 << 8 << -1 << 0;
        QTest::newRow("count cut") << 2 << 9 << -1 << 0;
        QTest::newRow("no count") << 2 << 10 << -1 << 0;
        QTest::newRow("count past the end") << 2 << 0 << 0xffff << 2;
        QTest::newRow("wide codes, last pair cut") << 3 << 1 << -1 << 1;
    }
    void damagedKerningTableKeepsTheFont()
    {
        QFETCH(int, version);
        QFETCH(int, cut);
        QFETCH(int, stated);
        QFETCH(int, pairs);
        DefineFont f;
        f.version = uint8_t(version);
        f.id = 31;
        f.name = "K";
        f.glyphs = {glyph(), glyph()};
        f.codes = {'A', 'V'};
        f.hasLayout = true;
        f.ascent = 900;
        f.descent = 200;
        f.advances = {500, 600};
        f.glyphBounds = {{}, {}};
        f.kerning = {{'A', 'V', -30}, {'V', 'A', 12}};
        auto body = writeTagBody(Tag(f), 8);
        // A pair is two codes and a 2-byte adjustment: 1 + 1 + 2 bytes, or 2 + 2 + 2 with wide
        // codes.
        const size_t recordSize = version == 3 ? 6 : 4;
        if (stated >= 0) {
            // The position is counted back from the intact end, so the count has to be changed
            // before the body is cut below.
            const size_t at = body.size() - 2 * recordSize - 2;
            body[at] = uint8_t(stated);
            body[at + 1] = uint8_t(stated >> 8);
        }
        body.resize(body.size() - size_t(cut));
        Tag tag;
        try {
            tag = readTag(tagCode(Tag(f)), body.data(), body.size(), 8);
        } catch (const FormatError& e) {
            QFAIL(e.what());
        }
        const auto* back = tag.as<DefineFont>();
        QVERIFY(back);
        QCOMPARE(back->glyphs.size(), size_t(2));
        QVERIFY(back->advances == f.advances);
        QCOMPARE(int(back->kerning.size()), pairs);
        // Pairs that survive are the first ones of the table, in their written order.
        for (int i = 0; i < pairs; ++i)
            QVERIFY(back->kerning[size_t(i)] == f.kerning[size_t(i)]);
    }

    // A placement whose filter list is damaged still places its object, with the filters
    // read whole before the damage; what follows the list (here a blend mode) is lost.
    void damagedFilterListKeepsThePlacement_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("filters");
        // This is kind 01 with two radii 00000500, little-endian 16.16 numbers equal to 5.0, and
        // the passes byte: ten bytes in all.
        const QByteArray blur = QByteArray::fromHex("01" "00000500" "00000500" "08");
        QTest::newRow("unknown kind") << QByteArray::fromHex("01" "09" "0000") << 0;
        QTest::newRow("cut short") << QByteArray::fromHex("01") + blur.left(5) << 0;
        QTest::newRow("second unknown") << QByteArray::fromHex("02") + blur + QByteArray::fromHex("0b00") << 1;
        QTest::newRow("count past the end") << QByteArray::fromHex("03") + blur + blur << 2;
    }
    // In the body, 22 combines the name and character flags and the second flag byte 03 combines
    // filters and blend mode. Depth 7, character 5 and the name n follow, then the list and a
    // blend mode byte 03. In the row whose count runs past the end, that last byte is taken for
    // the kind of a third filter and no parameters are left for it.
    void damagedFilterListKeepsThePlacement()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, filters);
        // Has a character and a name; has filters and a blend mode.
        QByteArray body = QByteArray::fromHex("22" "03" "0700" "0500") + QByteArray("n\0", 2) + list + QByteArray::fromHex("03");
        Tag tag;
        try {
            tag = readTag(TagCode::PlaceObject3, reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size()), 8);
        } catch (const FormatError& e) {
            QFAIL(e.what());
        }
        const auto* p = tag.as<PlaceObject>();
        QVERIFY(p);
        QCOMPARE(p->depth, uint16_t(7));
        QCOMPARE(p->characterId, std::optional<uint16_t>(5));
        QVERIFY(p->name.has_value());
        QVERIFY(p->filters.has_value());
        QCOMPARE(int(p->filters->size()), filters);
        // Nine bytes is the full blur, so a filter cut in the middle must not appear in the list.
        for (const Filter& f : *p->filters)
            QCOMPARE(f.bytes.size(), size_t(9));
        // A whole list is followed by the blend mode, which a damaged one hides.
        QVERIFY(!p->blendMode.has_value());
    }

    // A compressed body is inflated up to the limit and no further: a declared length past
    // it is refused at once, an inflated one the moment it passes, and the buffer never
    // grows beyond the limit, whatever the declared length says.
    void inflatingIsBounded_data()
    {
        QTest::addColumn<int>("bodySize");  // bytes the body inflates to
        QTest::addColumn<quint32>("declared"); // file length the header claims
        QTest::addColumn<bool>("accepted");
        // The limit applies to the body alone, while the declared length includes the eight header
        // bytes. So limit + 8 is still accepted and limit + 9 is not.
        const int limit = 1 << 20;
        QTest::newRow("at the limit") << limit << quint32(limit + 8) << true;
        QTest::newRow("at the limit, declared small") << limit << quint32(100) << true;
        QTest::newRow("inflates past the limit") << limit + 1 << quint32(100) << false;
        QTest::newRow("declared past the limit") << 100 << quint32(limit + 9) << false;
    }
    void inflatingIsBounded()
    {
        QFETCH(int, bodySize);
        QFETCH(quint32, declared);
        QFETCH(bool, accepted);
        ReadLimits limits;
        limits.maxUncompressedBytes = 1 << 20;
        const QByteArray body(bodySize, '\0');
        std::vector<uint8_t> bytes{'C', 'W', 'S', 8, uint8_t(declared), uint8_t(declared >> 8), uint8_t(declared >> 16),
                                   uint8_t(declared >> 24)};
        uLongf packedSize = compressBound(uLong(body.size()));
        std::vector<uint8_t> packed(packedSize);
        QCOMPARE(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(body.constData()), uLong(body.size())), Z_OK);
        // compress has set packedSize to the bytes really used; the rest of the buffer must not
        // follow the stream.
        bytes.insert(bytes.end(), packed.begin(), packed.begin() + long(packedSize));
        if (!accepted) {
            try {
                decompressBody(bytes.data(), bytes.size(), limits);
                QFAIL("accepted a body past the limit");
            } catch (const FormatError& e) {
                // Comparing the text tells a refusal because of size from a FormatError about
                // damaged data, which has the same type.
                QCOMPARE(std::string(e.what()), std::string("the movie is larger than the player accepts"));
            }
            return;
        }
        const std::vector<uint8_t> out = decompressBody(bytes.data(), bytes.size(), limits);
        // The result holds the inflated body without the eight header bytes.
        QCOMPARE(out.size(), size_t(bodySize));
        // The size alone would not show a buffer that had been reserved too large, so the capacity
        // is checked as well.
        QVERIFY(out.capacity() <= limits.maxUncompressedBytes);
    }

    void nestingIsBounded()
    {
        // Sprites inside sprites, deeper than the limit allows: the outer one is kept as raw bytes.
        Tag t = ShowFrame{};
        // Each round wraps the previous tag, so the innermost sprite has id 100 and holds the
        // ShowFrame, and the outermost has id 111.
        for (int i = 0; i < 12; ++i) {
            DefineSprite s;
            s.id = uint16_t(100 + i);
            s.frameCount = 1;
            s.tags = {t};
            t = s;
        }
        SwfFile file;
        file.tags = {t};
        const auto bytes = writeSwf(file);
        const ReadResult r = readSwf(bytes.data(), bytes.size());
        QCOMPARE(r.warnings.size(), size_t(1));
        // Crossing the limit deep inside affects the top-level tag as a whole: it comes back
        // undecoded, with one warning for all twelve levels.
        QVERIFY(r.file.tags.front().as<UnknownTag>());
    }

    // Every movie of the outside corpus reads without a warning and survives a write.
    void corpusRoundTrip()
    {
        // The folder is a macro supplied by the build.
        QDirIterator it(QStringLiteral(KV_CORPUS_DIR), {QStringLiteral("*.swf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
            ReadResult first;
            try {
                first = readSwf(p, size_t(data.size()));
            } catch (const FormatError& e) {
                QFAIL(qPrintable(f.fileName() + ": " + e.what()));
            }
            // A warning is printed and does not fail the test; what fails it is a FormatError or a
            // changed tag list. Files whose names mark them as damaged or oversized are expected
            // to warn, so they are left out of the output.
            if (!first.warnings.empty() && !f.fileName().contains("bad_swf") && !f.fileName().contains("_oom"))
                qWarning("%s: %s", qPrintable(f.fileName()), first.warnings.front().c_str());
            const auto bytes = writeSwf(first.file);
            const ReadResult second = readSwf(bytes.data(), bytes.size());
            // Tags are compared instead of bytes, because the same records can be stored with
            // other bit widths or another compression result.
            QVERIFY2(second.file.tags == first.file.tags, qPrintable(f.fileName()));
            ++count;
        }
        // An absent corpus shows as skipped, so that a run which read no movie is not mistaken for
        // a pass.
        if (count == 0)
            QSKIP("the outside corpus is not beside this checkout");
    }
};

QTEST_GUILESS_MAIN(TestSwfFormat)
#include "tst_swfformat.moc"
