/*
 * Turns the plain records of a movie into the bytes of a movie file. writeSwf puts the frame
 * header and tags into one buffer, then adds the eight-byte file header and compresses the rest if
 * asked. writeTag gets the body from writeTagBody, since the length must precede it, and writeBody
 * picks a layout by the tag's type; a sprite calls writeTag again for its children. The packed
 * helpers find the bits their numbers need before writing, because each width precedes the values.
 * Field order is the format itself here, so moving one write makes the output unreadable.
 */
#include "swf/format/writer.h"
#include "swf/format/tag_codes.h"

#include <algorithm>
#include <zlib.h>
#ifdef KV_HAVE_LZMA
#include <lzma.h>
#endif

namespace swf {

namespace {

// Gives the one width that holds every value of a group, for fields that share a single stored bit
// count. The widest value decides, and an empty list gives 0.
int bitsFor(std::initializer_list<int32_t> values)
{
    int n = 0;
    for (int32_t v : values)
        n = std::max(n, BitWriter::bitsSigned(v));
    return n;
}

// Drops the alpha, so it serves only the layouts that have no room for it: older shapes and texts,
// and the background colour.
void rgb(BitWriter& out, const Rgba& c)
{
    out.u8(c.r);
    out.u8(c.g);
    out.u8(c.b);
}

void rgba(BitWriter& out, const Rgba& c)
{
    rgb(out, c);
    out.u8(c.a);
}

// The stop count has four bits, so at most 15 records can be announced. The focal point follows
// the stops without any flag; the reader knows of it only from the fill type, so `focal` must
// agree with the type byte already written.
void writeGradient(BitWriter& out, const Gradient& g, bool withAlpha, bool focal)
{
    out.align();
    // Two, two and four bits make exactly one byte, so the stops that follow start on a byte
    // boundary.
    out.ub(2, g.spreadMode);
    out.ub(2, g.interpolationMode);
    out.ub(4, uint32_t(g.records.size()));
    for (const auto& r : g.records) {
        out.u8(r.ratio);
        withAlpha ? rgba(out, r.color) : rgb(out, r.color);
    }
    if (focal)
        out.s16(g.focalPoint);
}

// The type byte selects the layout for the reader too. Colours carry alpha from shape version 3
// on, both in solid fills and in gradient stops, so the version passed here must match the tag
// code the shape goes out under.
void writeFillStyle(BitWriter& out, const FillStyle& f, int shapeVersion)
{
    out.u8(f.type);
    const bool alpha = shapeVersion >= 3;
    switch (f.type) {
    case FillStyle::Solid:
        alpha ? rgba(out, f.color) : rgb(out, f.color);
        break;
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal:
        writeMatrix(out, f.matrix);
        writeGradient(out, f.gradient, alpha, f.type == FillStyle::Focal);
        break;
    // Every type other than the four above takes the bitmap layout, in which the id comes before
    // the matrix.
    default:
        out.u16(f.bitmapId);
        writeMatrix(out, f.matrix);
        break;
    }
}

// Below version 4 a line is a width and a colour, and the caps, join, flags and fill of the record
// are not stored. From version 4 on, two bytes of flags follow the width and the colour always has
// alpha.
void writeLineStyle(BitWriter& out, const LineStyle& l, int shapeVersion)
{
    out.u16(l.width);
    if (shapeVersion < 4) {
        shapeVersion >= 3 ? rgba(out, l.color) : rgb(out, l.color);
        return;
    }
    out.ub(2, l.startCap);
    out.ub(2, l.join);
    out.flag(l.fill.has_value());
    out.flag(l.noHScale);
    out.flag(l.noVScale);
    out.flag(l.pixelHinting);
    // Five unused bits pad the flags to 16 in all: eight before them, then these five, noClose and
    // the two bits of the end cap. With any other count the fields below would shift.
    out.ub(5, 0);
    out.flag(l.noClose);
    out.ub(2, l.endCap);
    // The limit is present only for a miter join (2). The reader learns this from the join bits,
    // so writing it for another join would move all that follows.
    if (l.join == 2)
        out.s16(l.miterLimit);
    // Fill and colour exclude each other: with a fill set, the flag above tells the reader to
    // expect a fill style, and l.color is not stored.
    if (l.fill)
        writeFillStyle(out, *l.fill, shapeVersion);
    else
        rgba(out, l.color);
}

// Counts up to 254 take one byte. In the extended form 0xff is an escape saying that a 16-bit
// count follows, so 255 itself must use it as well: 254 gives fe, while 300 gives ff and then
// 0x012c.
void writeCount(BitWriter& out, size_t n, bool extended)
{
    if (extended && n >= 0xff) {
        out.u8(0xff);
        out.u16(uint16_t(n));
    } else {
        out.u8(uint8_t(n));
    }
}

// Both tables are written whole, fills first, each behind its own count. Their order matters
// because style changes refer to entries by 1-based position.
void writeStyles(BitWriter& out, const std::vector<FillStyle>& fills,
                 const std::vector<LineStyle>& lines, int shapeVersion)
{
    writeCount(out, fills.size(), shapeVersion >= 2);
    for (const auto& f : fills)
        writeFillStyle(out, f, shapeVersion);
    writeCount(out, lines.size(), shapeVersion >= 2);
    for (const auto& l : lines)
        writeLineStyle(out, l, shapeVersion);
}

// `fills` and `lines` are the largest indexes to make room for, not only table sizes. Since 0
// means no style, three fills need the values 0 to 3 and so 2 bits, while four need 3 bits. The
// two widths are kept as variables because a record with new styles replaces them midway.
void writeRecords(BitWriter& out, const std::vector<ShapeRecord>& records, size_t fills,
                  size_t lines, int shapeVersion)
{
    int fillBits = BitWriter::bitsUnsigned(uint32_t(fills));
    int lineBits = BitWriter::bitsUnsigned(uint32_t(lines));
    out.align();
    out.ub(4, uint32_t(fillBits));
    out.ub(4, uint32_t(lineBits));
    for (const auto& r : records) {
        switch (r.kind) {
        case ShapeRecord::StraightEdge: {
            // The width is stored less 2 in four bits, so it runs from 2 to 17 and a delta must
            // lie in -65536..65535. A longer edge throws instead of being cut, so callers have to
            // split it beforehand.
            const int n = std::max(2, bitsFor({r.dx, r.dy}));
            if (n > 17)
                throw FormatError("edge longer than a shape record can store");
            // The two leading bits are the edge mark and the straight mark; a curve has 1 then 0,
            // hence the 2 further down.
            out.ub(2, 3);
            out.ub(4, uint32_t(n - 2));
            // Edges along an axis store one number only. For dx 100 and dy 0 the width is 8,
            // stored as 6, then the flags 0 and 0 say horizontal and a single 8-bit 100 follows.
            // An edge of zero length takes the vertical form with dy 0.
            if (r.dx != 0 && r.dy != 0) {
                out.flag(true);
                out.sb(n, r.dx);
                out.sb(n, r.dy);
            } else if (r.dx == 0) {
                out.flag(false);
                out.flag(true);
                out.sb(n, r.dy);
            } else {
                out.flag(false);
                out.flag(false);
                out.sb(n, r.dx);
            }
            break;
        }
        case ShapeRecord::CurvedEdge: {
            // Control and anchor deltas share one width, so the largest of the four sets the cost
            // of all and is held to the same limit of 17 bits. The anchor is written relative to
            // the control point, as stored in the record.
            const int n = std::max(2, bitsFor({r.dx, r.dy, r.anchorDx, r.anchorDy}));
            if (n > 17)
                throw FormatError("edge longer than a shape record can store");
            out.ub(2, 2);
            out.ub(4, uint32_t(n - 2));
            out.sb(n, r.dx);
            out.sb(n, r.dy);
            out.sb(n, r.anchorDx);
            out.sb(n, r.anchorDy);
            break;
        }
        case ShapeRecord::StyleChange: {
            // A zero first bit marks a record that is not an edge. The flags run from new styles
            // down to move, but the values below come in the opposite order: move, fill0, fill1,
            // line, new styles.
            out.flag(false);
            out.flag(r.hasNewStyles);
            out.flag(r.line.has_value());
            out.flag(r.fill1.has_value());
            out.flag(r.fill0.has_value());
            out.flag(r.hasMove);
            if (r.hasMove) {
                const int n = bitsFor({r.moveX, r.moveY});
                out.ub(5, uint32_t(n));
                out.sb(n, r.moveX);
                out.sb(n, r.moveY);
            }
            // An index that is set to 0 is still written, as it switches the style off; an index
            // without a value leaves the current style as it is and costs only its flag bit.
            if (r.fill0)
                out.ub(fillBits, *r.fill0);
            if (r.fill1)
                out.ub(fillBits, *r.fill1);
            if (r.line)
                out.ub(lineBits, *r.line);
            // The indexes of this same record have already gone out in the old widths. The widths
            // worked out here are stored after the new tables and hold from the next record on.
            if (r.hasNewStyles) {
                writeStyles(out, r.fillStyles, r.lineStyles, shapeVersion);
                fillBits = BitWriter::bitsUnsigned(uint32_t(r.fillStyles.size()));
                lineBits = BitWriter::bitsUnsigned(uint32_t(r.lineStyles.size()));
                out.ub(4, uint32_t(fillBits));
                out.ub(4, uint32_t(lineBits));
            }
            break;
        }
        }
    }
    // Six zero bits, a non-edge record with no flag set, end the list. The alignment then lets the
    // next structure or glyph start on a whole byte.
    out.ub(6, 0);
    out.align();
}

// Index fields must hold the largest index any style change uses, even one past the table
// (which the reader tolerates), so that what was read is written back unchanged.
std::pair<size_t, size_t> largestIndexes(const std::vector<ShapeRecord>& records, size_t fills,
                                         size_t lines)
{
    for (const auto& r : records) {
        if (r.kind != ShapeRecord::StyleChange || r.hasNewStyles)
            break;
        if (r.fill0)
            fills = std::max<size_t>(fills, *r.fill0);
        if (r.fill1)
            fills = std::max<size_t>(fills, *r.fill1);
        if (r.line)
            lines = std::max<size_t>(lines, *r.line);
    }
    return {fills, lines};
}

// No length is stored with a filter: the reader has to work it out from the id and the content, so
// the raw bytes must be exactly those that belong to that id.
void writeFilters(BitWriter& out, const std::vector<Filter>& filters)
{
    out.u8(uint8_t(filters.size()));
    for (const auto& f : filters) {
        out.u8(f.id);
        out.bytes(f.bytes);
    }
}

// Version 1 has no flags at all: id, depth and matrix are followed by a colour transform without
// alpha, which shows its presence only by bytes being left in the tag. Later versions announce
// each optional field by a bit, so flags and fields must be kept in step.
void writePlace(BitWriter& out, const PlaceObject& p, int swfVersion)
{
    if (p.version == 1) {
        out.u16(p.characterId.value_or(0));
        out.u16(p.depth);
        if (p.matrix)
            writeMatrix(out, *p.matrix);
        if (p.cxform)
            writeCxForm(out, *p.cxform, false);
        return;
    }
    uint8_t f = 0, f2 = 0;
    if (p.move) f |= 0x01;
    if (p.characterId) f |= 0x02;
    if (p.matrix) f |= 0x04;
    if (p.cxform) f |= 0x08;
    if (p.ratio) f |= 0x10;
    if (p.name) f |= 0x20;
    if (p.clipDepth) f |= 0x40;
    if (p.clipActions) f |= 0x80;
    if (p.filters) f2 |= 0x01;
    if (p.blendMode) f2 |= 0x02;
    if (p.bitmapCache) f2 |= 0x04;
    // When the image and character flags are both set, they already imply a class name. The name
    // is then written below without a flag of its own.
    if (p.className && !(p.hasImage && p.characterId)) f2 |= 0x08;
    if (p.hasImage) f2 |= 0x10;
    if (p.visible) f2 |= 0x20;
    if (p.backgroundColor) f2 |= 0x40;
    out.u8(f);
    if (p.version >= 3)
        out.u8(f2);
    out.u16(p.depth);
    if (p.className)
        out.string(*p.className);
    if (p.characterId)
        out.u16(*p.characterId);
    if (p.matrix)
        writeMatrix(out, *p.matrix);
    if (p.cxform)
        writeCxForm(out, *p.cxform, true);
    if (p.ratio)
        out.u16(*p.ratio);
    if (p.name)
        out.string(*p.name);
    if (p.clipDepth)
        out.u16(*p.clipDepth);
    if (p.filters)
        writeFilters(out, *p.filters);
    if (p.blendMode)
        out.u8(*p.blendMode);
    if (p.bitmapCache)
        out.u8(*p.bitmapCache);
    if (p.visible)
        out.u8(*p.visible);
    if (p.backgroundColor)
        rgba(out, *p.backgroundColor);
    // Clip actions come last, after the fields announced by the second flag byte, although their
    // own bit sits in the first.
    if (p.clipActions) {
        // Event masks are 32 bits wide from file version 6 on and 16 before. The combined mask,
        // each entry and the closing zero must all use the same width, so all go through this
        // helper.
        auto flags = [&](uint32_t v) { swfVersion >= 6 ? out.u32(v) : out.u16(uint16_t(v)); };
        out.u16(0);
        flags(p.allEventFlags);
        for (const auto& a : *p.clipActions) {
            flags(a.events);
            const bool key = a.events & (1u << 17);
            // The size covers the key code byte as well, when there is one: 10 action bytes with a
            // key press event are stored as 11. The reader uses it to step to the next entry.
            out.u32(uint32_t(a.actions.size() + (key ? 1 : 0)));
            if (key)
                out.u8(a.keyCode);
            out.bytes(a.actions);
        }
        // An empty event mask stands where the next entry would begin and ends the list.
        flags(0);
    }
}

// Start and end values are interleaved field by field, and colours always have alpha, whatever the
// version of the morph tag.
void writeMorphFill(BitWriter& out, const MorphFillStyle& f)
{
    out.u8(f.type);
    switch (f.type) {
    case FillStyle::Solid:
        rgba(out, f.startColor);
        rgba(out, f.endColor);
        break;
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal:
        writeMatrix(out, f.startMatrix);
        writeMatrix(out, f.endMatrix);
        out.ub(2, f.spreadMode);
        out.ub(2, f.interpolationMode);
        out.ub(4, uint32_t(f.startRecords.size()));
        for (size_t i = 0; i < f.startRecords.size(); ++i) {
            // One count serves both gradients, and it is that of the start. If the end has fewer
            // stops, the missing ones repeat the start stop and so do not change during the morph:
            // with 3 start and 2 end stops, the third pair is the same stop twice. Surplus end
            // stops are not written.
            const GradRecord end = i < f.endRecords.size() ? f.endRecords[i] : f.startRecords[i];
            out.u8(f.startRecords[i].ratio);
            rgba(out, f.startRecords[i].color);
            out.u8(end.ratio);
            rgba(out, end.color);
        }
        if (f.type == FillStyle::Focal) {
            out.s16(f.startFocal);
            out.s16(f.endFocal);
        }
        break;
    default:
        out.u16(f.bitmapId);
        writeMatrix(out, f.startMatrix);
        writeMatrix(out, f.endMatrix);
        break;
    }
}

// Version 1 stores only two widths and two colours. Version 2 adds the same 16 bits of flags as a
// version 4 shape line, shared by both ends of the morph, so caps, join and miter limit cannot
// change between them.
void writeMorphLine(BitWriter& out, const MorphLineStyle& l, int version)
{
    out.u16(l.startWidth);
    out.u16(l.endWidth);
    if (version < 2) {
        rgba(out, l.startColor);
        rgba(out, l.endColor);
        return;
    }
    out.ub(2, l.startCap);
    out.ub(2, l.join);
    out.flag(l.fill.has_value());
    out.flag(l.noHScale);
    out.flag(l.noVScale);
    out.flag(l.pixelHinting);
    out.ub(5, 0);
    out.flag(l.noClose);
    out.ub(2, l.endCap);
    if (l.join == 2)
        out.s16(l.miterLimit);
    if (l.fill)
        writeMorphFill(out, *l.fill);
    else {
        rgba(out, l.startColor);
        rgba(out, l.endColor);
    }
}

void writeButtonRecords(BitWriter& out, const std::vector<ButtonRecord>& records, int version)
{
    for (const auto& r : records) {
        // The low four bits are the button states; bits 4 and 5 announce filters and blend mode
        // and are set only for the second kind of button, whose records have those fields.
        uint8_t f = r.states & 0x0f;
        if (version >= 2 && !r.filters.empty())
            f |= 0x10;
        if (version >= 2 && r.blendMode)
            f |= 0x20;
        out.u8(f);
        out.u16(r.characterId);
        out.u16(r.depth);
        writeMatrix(out, r.matrix);
        if (version >= 2) {
            // No flag tells whether a transform is present, so the second kind always needs one.
            // The identity stands in when the record has none.
            writeCxForm(out, r.cxform.value_or(CxForm{}), true);
            if (!r.filters.empty())
                writeFilters(out, r.filters);
            if (r.blendMode)
                out.u8(*r.blendMode);
        }
    }
    // A zero flag byte ends the list, so a record needs at least one state, filter or blend bit to
    // be told apart from the end.
    out.u8(0);
}

// Version 1 holds only an offset table and outlines. Later versions add flags, name, character
// codes and optional layout, in arrays that have one entry per glyph and no counts of their own,
// so short input arrays are filled up below.
void writeFont(BitWriter& out, const DefineFont& f)
{
    out.u16(f.id);
    // Glyph shapes first, to learn the offsets.
    std::vector<std::vector<uint8_t>> shapes;
    for (const auto& g : f.glyphs) {
        BitWriter s;
        // Glyph outlines use the version 1 records and have no style tables. With empty tables,
        // the index width for an opening style change comes from the index it uses: fill0 of 1
        // gives one bit.
        writeShape(s, g, 1, false);
        shapes.push_back(std::move(s.out));
    }
    if (f.version == 1) {
        // Offsets count from the start of this table. There is no glyph count: the reader halves
        // the first offset to get it, so 3 glyphs must begin at 6.
        size_t offset = 2 * shapes.size();
        for (const auto& s : shapes) {
            out.u16(uint16_t(offset));
            offset += s.size();
        }
        for (const auto& s : shapes)
            out.bytes(s);
        return;
    }
    size_t total = 0;
    for (const auto& s : shapes)
        total += s.size();
    // The left side is the largest offset the table would hold with 2-byte entries, namely the end
    // of the outlines. With 100 glyphs and 65400 bytes it is 202 + 65400 = 65602, which does not
    // fit 16 bits, so entries take 4 bytes and the first offset becomes 404.
    const bool wideOffsets = (shapes.size() + 1) * 2 + total > 0xffff;
    const bool wideCodes = f.version == 3
        || std::any_of(f.codes.begin(), f.codes.end(), [](uint16_t c) { return c > 0xff; });
    // The three bits in 0x8c (layout, wide offsets, wide codes) are cleared and set again from
    // what is really written, so the stored flags cannot contradict the layout when a font was
    // changed after reading.
    uint8_t flags = uint8_t(f.flags & ~0x8c);
    if (f.hasLayout) flags |= 0x80;
    if (wideOffsets) flags |= 0x08;
    if (wideCodes) flags |= 0x04;
    out.u8(flags);
    out.u8(f.language);
    out.u8(uint8_t(f.name.size()));
    out.bytes(std::vector<uint8_t>(f.name.begin(), f.name.end()));
    out.u16(uint16_t(f.glyphs.size()));
    const size_t width = wideOffsets ? 4 : 2;
    size_t offset = width * (shapes.size() + 1);
    auto put = [&](size_t v) { wideOffsets ? out.u32(uint32_t(v)) : out.u16(uint16_t(v)); };
    for (const auto& s : shapes) {
        put(offset);
        offset += s.size();
    }
    // One more entry than there are glyphs: the last points just past the outlines, where the
    // character codes begin, and also gives the end of the last glyph.
    put(offset);
    for (const auto& s : shapes)
        out.bytes(s);
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        // A glyph without a code gets 0, so that the table keeps its length and the layout data
        // after it stays where the reader looks.
        const uint16_t c = i < f.codes.size() ? f.codes[i] : 0;
        wideCodes ? out.u16(c) : out.u8(uint8_t(c));
    }
    if (f.hasLayout) {
        out.u16(f.ascent);
        out.u16(f.descent);
        out.s16(f.leading);
        for (size_t i = 0; i < f.glyphs.size(); ++i)
            out.s16(i < f.advances.size() ? f.advances[i] : 0);
        for (size_t i = 0; i < f.glyphs.size(); ++i)
            writeRect(out, i < f.glyphBounds.size() ? f.glyphBounds[i] : Rect{});
        out.u16(uint16_t(f.kerning.size()));
        // Kerning pairs use the same code width as the code table, as the one flag covers both.
        for (const auto& k : f.kerning) {
            wideCodes ? out.u16(k.code1) : out.u8(uint8_t(k.code1));
            wideCodes ? out.u16(k.code2) : out.u8(uint8_t(k.code2));
            out.s16(k.adjustment);
        }
    }
}

void writeText(BitWriter& out, const DefineText& t)
{
    out.u16(t.id);
    writeRect(out, t.bounds);
    writeMatrix(out, t.matrix);
    // One pair of widths serves every glyph of the tag and is stored ahead of the records, so all
    // records are scanned before the first is written.
    int glyphBits = 0, advanceBits = 0;
    for (const auto& r : t.records)
        for (const auto& g : r.glyphs) {
            glyphBits = std::max(glyphBits, BitWriter::bitsUnsigned(g.index));
            advanceBits = std::max(advanceBits, BitWriter::bitsSigned(g.advance));
        }
    out.u8(uint8_t(glyphBits));
    out.u8(uint8_t(advanceBits));
    for (const auto& r : t.records) {
        // The top bit marks a text record and is always set, which keeps a record's flags from
        // being zero, the byte that ends the list.
        uint8_t f = 0x80;
        if (r.fontId) f |= 0x08;
        if (r.color) f |= 0x04;
        if (r.yOffset) f |= 0x02;
        if (r.xOffset) f |= 0x01;
        out.u8(f);
        if (r.fontId)
            out.u16(*r.fontId);
        if (r.color)
            t.version >= 2 ? rgba(out, *r.color) : rgb(out, *r.color);
        // The x offset is written before the y offset although its flag is the lower bit. The
        // height comes after both and only with a font, as the font flag announces the two
        // together.
        if (r.xOffset)
            out.s16(*r.xOffset);
        if (r.yOffset)
            out.s16(*r.yOffset);
        if (r.fontId)
            out.u16(r.height);
        out.u8(uint8_t(r.glyphs.size()));
        for (const auto& g : r.glyphs) {
            out.ub(glyphBits, g.index);
            out.sb(advanceBits, g.advance);
        }
        // Glyph entries are packed bits, so the flags of the next record must be brought back to a
        // byte boundary.
        out.align();
    }
    out.u8(0);
}

// Sixteen flags in two bytes come first, and the optional fields follow in a fixed order that
// differs from that of the flags: the text's own flag is the first bit, but the text is the last
// field.
void writeEditText(BitWriter& out, const DefineEditText& e)
{
    out.u16(e.id);
    writeRect(out, e.bounds);
    uint8_t a = 0, b = 0;
    if (e.initialText) a |= 0x80;
    if (e.wordWrap) a |= 0x40;
    if (e.multiline) a |= 0x20;
    if (e.password) a |= 0x10;
    if (e.readOnly) a |= 0x08;
    if (e.color) a |= 0x04;
    if (e.maxLength) a |= 0x02;
    if (e.fontId) a |= 0x01;
    if (e.fontClass) b |= 0x80;
    if (e.autoSize) b |= 0x40;
    if (e.hasLayout) b |= 0x20;
    if (e.noSelect) b |= 0x10;
    if (e.border) b |= 0x08;
    if (e.wasStatic) b |= 0x04;
    if (e.html) b |= 0x02;
    if (e.useOutlines) b |= 0x01;
    out.u8(a);
    out.u8(b);
    if (e.fontId)
        out.u16(*e.fontId);
    if (e.fontClass)
        out.string(*e.fontClass);
    // A height goes with either way of naming the font, by id or by class, and has no flag of its
    // own.
    if (e.fontId || e.fontClass)
        out.u16(e.fontHeight);
    if (e.color)
        rgba(out, *e.color);
    if (e.maxLength)
        out.u16(*e.maxLength);
    if (e.hasLayout) {
        out.u8(e.align);
        out.u16(e.leftMargin);
        out.u16(e.rightMargin);
        out.u16(e.indent);
        out.s16(e.leading);
    }
    // The variable name has no flag, so it is written even when empty; leaving it out would make
    // the reader take the initial text for it.
    out.string(e.variableName);
    if (e.initialText)
        out.string(*e.initialText);
}

// Writes what follows the tag header. Types without a branch, such as ShowFrame and EndTag, leave
// the body empty. Where `version` changes the layout here, tagCode has to give the matching code,
// as the code is all the reader has to tell the forms apart.
void writeBody(BitWriter& out, const Tag& tag, int swfVersion)
{
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DefineShape>) {
                out.u16(t.id);
                writeRect(out, t.bounds);
                if (t.version >= 4) {
                    writeRect(out, t.edgeBounds);
                    out.u8(t.flags);
                }
                writeShape(out, t.shape, t.version, true);
            } else if constexpr (std::is_same_v<T, PlaceObject>) {
                writePlace(out, t, swfVersion);
            } else if constexpr (std::is_same_v<T, RemoveObject>) {
                if (t.version == 1)
                    out.u16(t.characterId);
                out.u16(t.depth);
            } else if constexpr (std::is_same_v<T, SetBackgroundColor>) {
                rgb(out, t.color);
            } else if constexpr (std::is_same_v<T, DoAction>) {
                out.bytes(t.actions);
            } else if constexpr (std::is_same_v<T, DoInitAction>) {
                out.u16(t.spriteId);
                out.bytes(t.actions);
            } else if constexpr (std::is_same_v<T, FrameLabel>) {
                out.string(t.label);
                if (t.anchor)
                    out.u8(1);
            } else if constexpr (std::is_same_v<T, DefineSprite>) {
                out.u16(t.id);
                out.u16(t.frameCount);
                // Children are complete tags with their own headers. The zero word after them is
                // an end tag (code 0, length 0) closing the sprite's own list.
                for (const auto& child : t.tags)
                    writeTag(out, child, swfVersion);
                out.u16(0);
            } else if constexpr (std::is_same_v<T, JpegTables>) {
                out.bytes(t.data);
            } else if constexpr (std::is_same_v<T, DefineBitsJpeg>) {
                out.u16(t.id);
                if (t.version >= 3) {
                    // The size of the image data tells the reader where the alpha data begins; the
                    // alpha part needs no size, as it runs to the end of the tag.
                    out.u32(uint32_t(t.imageData.size()));
                    if (t.version == 4)
                        out.s16(t.deblocking);
                    out.bytes(t.imageData);
                    out.bytes(t.alphaData);
                } else {
                    out.bytes(t.imageData);
                }
            } else if constexpr (std::is_same_v<T, DefineBitsLossless>) {
                out.u16(t.id);
                out.u8(t.format);
                out.u16(t.width);
                out.u16(t.height);
                if (t.format == 3)
                    out.u8(t.colorTableSize);
                out.bytes(t.zlibData);
            } else if constexpr (std::is_same_v<T, DefineFont>) {
                writeFont(out, t);
            } else if constexpr (std::is_same_v<T, DefineFontInfo>) {
                out.u16(t.fontId);
                out.u8(uint8_t(t.name.size()));
                out.bytes(std::vector<uint8_t>(t.name.begin(), t.name.end()));
                // One wide code forces two bytes for all, and the flag is raised to say so: flags
                // 0x04 with a code of 0x0416 go out as 0x05. The codes have no count and fill the
                // rest of the tag.
                const bool wide = (t.flags & 0x01)
                    || std::any_of(t.codes.begin(), t.codes.end(), [](uint16_t c) { return c > 0xff; });
                out.u8(uint8_t(wide ? t.flags | 0x01 : t.flags));
                if (t.version >= 2)
                    out.u8(t.language);
                for (uint16_t c : t.codes)
                    wide ? out.u16(c) : out.u8(uint8_t(c));
            } else if constexpr (std::is_same_v<T, DefineText>) {
                writeText(out, t);
            } else if constexpr (std::is_same_v<T, DefineEditText>) {
                writeEditText(out, t);
            } else if constexpr (std::is_same_v<T, DefineMorphShape>) {
                out.u16(t.id);
                writeRect(out, t.startBounds);
                writeRect(out, t.endBounds);
                if (t.version >= 2) {
                    writeRect(out, t.startEdgeBounds);
                    writeRect(out, t.endEdgeBounds);
                    out.u8(t.flags);
                }
                // The length of styles and start edges must stand before them, so they are built
                // in a buffer of their own. Counted from just after the length field, it leads the
                // reader straight to the end edges.
                BitWriter body;
                writeCount(body, t.fillStyles.size(), true);
                for (const auto& f : t.fillStyles)
                    writeMorphFill(body, f);
                writeCount(body, t.lineStyles.size(), true);
                for (const auto& l : t.lineStyles)
                    writeMorphLine(body, l, t.version);
                auto [fills, lines] = largestIndexes(t.startEdges, t.fillStyles.size(), t.lineStyles.size());
                writeRecords(body, t.startEdges, fills, lines, 3);
                out.u32(uint32_t(body.size()));
                out.bytes(body.out);
                // The end edges have index widths of their own, worked out separately, because
                // their style changes may use other indexes than the start edges.
                auto [efills, elines] = largestIndexes(t.endEdges, t.fillStyles.size(), t.lineStyles.size());
                writeRecords(out, t.endEdges, efills, elines, 3);
            } else if constexpr (std::is_same_v<T, DefineButton>) {
                out.u16(t.id);
                if (t.version == 1) {
                    writeButtonRecords(out, t.records, 1);
                    out.bytes(t.actions);
                    return;
                }
                out.u8(t.trackAsMenu ? 1 : 0);
                BitWriter records;
                writeButtonRecords(records, t.records, 2);
                // The offset to the actions is counted from the offset field itself, hence the 2
                // for its own size: 20 bytes of records give 22. Zero says that there are no
                // actions.
                out.u16(t.conditions.empty() ? 0 : uint16_t(records.size() + 2));
                out.bytes(records.out);
                for (size_t i = 0; i < t.conditions.size(); ++i) {
                    const auto& c = t.conditions[i];
                    const bool last = i + 1 == t.conditions.size();
                    // Each entry stores the distance to the next, made of 2 bytes for this field,
                    // 2 for the conditions and the actions: 10 action bytes give 14. Zero marks
                    // the last entry, whose actions run to the end of the tag.
                    out.u16(last ? 0 : uint16_t(4 + c.actions.size()));
                    out.u16(c.conditions);
                    out.bytes(c.actions);
                }
            } else if constexpr (std::is_same_v<T, DefineButtonCxform>) {
                out.u16(t.buttonId);
                writeCxForm(out, t.cxform, false);
            } else if constexpr (std::is_same_v<T, DefineScalingGrid>) {
                out.u16(t.characterId);
                writeRect(out, t.splitter);
            } else if constexpr (std::is_same_v<T, FileAttributes>) {
                out.u32(t.flags);
            } else if constexpr (std::is_same_v<T, Metadata>) {
                out.string(t.xml);
            } else if constexpr (std::is_same_v<T, ScriptLimits>) {
                out.u16(t.maxRecursionDepth);
                out.u16(t.timeoutSeconds);
            } else if constexpr (std::is_same_v<T, ExportAssets>) {
                out.u16(uint16_t(t.assets.size()));
                for (const auto& [id, name] : t.assets) {
                    out.u16(id);
                    out.string(name);
                }
            } else if constexpr (std::is_same_v<T, UnknownTag>) {
                out.bytes(t.data);
            }
        },
        tag.v);
}

} // namespace

// One width, stored in five bits, serves all four edges, and each x pair comes before the y pair.
// Aligning at both ends lets callers mix it with whole-byte fields.
void writeRect(BitWriter& out, const Rect& r)
{
    out.align();
    const int n = bitsFor({r.xMin, r.xMax, r.yMin, r.yMax});
    out.ub(5, uint32_t(n));
    out.sb(n, r.xMin);
    out.sb(n, r.xMax);
    out.sb(n, r.yMin);
    out.sb(n, r.yMax);
    out.align();
}

// Scale and rotation are left out when they have no effect (1.0, that is 65536, and 0) and cost
// one flag bit each. If either number of a pair differs, both are written. The translation has no
// flag and is always present, even when zero.
void writeMatrix(BitWriter& out, const Matrix& m)
{
    out.align();
    const bool scale = m.scaleX != (1 << 16) || m.scaleY != (1 << 16);
    out.flag(scale);
    if (scale) {
        const int n = bitsFor({m.scaleX, m.scaleY});
        out.ub(5, uint32_t(n));
        out.sb(n, m.scaleX);
        out.sb(n, m.scaleY);
    }
    const bool rotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    out.flag(rotate);
    if (rotate) {
        const int n = bitsFor({m.rotateSkew0, m.rotateSkew1});
        out.ub(5, uint32_t(n));
        out.sb(n, m.rotateSkew0);
        out.sb(n, m.rotateSkew1);
    }
    const int n = bitsFor({m.translateX, m.translateY});
    out.ub(5, uint32_t(n));
    out.sb(n, m.translateX);
    out.sb(n, m.translateY);
    out.align();
}

// `withAlpha` is not stored; it depends on the tag, so caller and reader must agree on it. Without
// it a change in alpha alone writes no terms at all.
void writeCxForm(BitWriter& out, const CxForm& c, bool withAlpha)
{
    out.align();
    const bool mul = c.rMul != 256 || c.gMul != 256 || c.bMul != 256 || (withAlpha && c.aMul != 256);
    const bool add = c.rAdd || c.gAdd || c.bAdd || (withAlpha && c.aAdd);
    int n = 0;
    // Both groups share one width. A 0 stands in for an alpha that will not be written, so that it
    // cannot widen the others. Halving red alone still needs 10 bits, as the untouched 256 of
    // green and blue is written with it.
    if (mul)
        n = std::max(n, bitsFor({c.rMul, c.gMul, c.bMul, withAlpha ? c.aMul : 0}));
    if (add)
        n = std::max(n, bitsFor({c.rAdd, c.gAdd, c.bAdd, withAlpha ? c.aAdd : 0}));
    // The flag for additions comes before the one for multipliers, yet the multipliers are written
    // first.
    out.flag(add);
    out.flag(mul);
    out.ub(4, uint32_t(n));
    if (mul) {
        out.sb(n, c.rMul);
        out.sb(n, c.gMul);
        out.sb(n, c.bMul);
        if (withAlpha)
            out.sb(n, c.aMul);
    }
    if (add) {
        out.sb(n, c.rAdd);
        out.sb(n, c.gAdd);
        out.sb(n, c.bAdd);
        if (withAlpha)
            out.sb(n, c.aAdd);
    }
    out.align();
}

// Glyphs pass withStyles as false and get only the records, index widths included. The records are
// written the same way in both cases.
void writeShape(BitWriter& out, const Shape& s, int shapeVersion, bool withStyles)
{
    if (withStyles)
        writeStyles(out, s.fillStyles, s.lineStyles, shapeVersion);
    auto [fills, lines] = largestIndexes(s.records, s.fillStyles.size(), s.lineStyles.size());
    writeRecords(out, s.records, fills, lines, shapeVersion);
}

// The version of a tag is not stored in its body but shows in its code, so this choice and the
// layouts in writeBody belong together. An unknown tag carries its own code, which lets it pass
// through unchanged.
uint16_t tagCode(const Tag& tag)
{
    return std::visit(
        [](const auto& t) -> uint16_t {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, EndTag>) return TagCode::End;
            else if constexpr (std::is_same_v<T, swf::ShowFrame>) return TagCode::ShowFrame;
            else if constexpr (std::is_same_v<T, swf::DefineShape>) {
                // The first entry is doubled so that the version serves directly as index.
                // Clamping to 1..4 keeps an odd version inside the table: 0 is taken as 1, and 7
                // as 4.
                static constexpr uint16_t c[] = {TagCode::DefineShape, TagCode::DefineShape, TagCode::DefineShape2, TagCode::DefineShape3, TagCode::DefineShape4};
                return c[std::clamp<int>(t.version, 1, 4)];
            } else if constexpr (std::is_same_v<T, swf::PlaceObject>) {
                return t.version == 1 ? TagCode::PlaceObject : t.version == 2 ? TagCode::PlaceObject2 : TagCode::PlaceObject3;
            } else if constexpr (std::is_same_v<T, swf::RemoveObject>) {
                return t.version == 1 ? TagCode::RemoveObject : TagCode::RemoveObject2;
            } else if constexpr (std::is_same_v<T, swf::SetBackgroundColor>) return TagCode::SetBackgroundColor;
            else if constexpr (std::is_same_v<T, swf::DoAction>) return TagCode::DoAction;
            else if constexpr (std::is_same_v<T, swf::DoInitAction>) return TagCode::DoInitAction;
            else if constexpr (std::is_same_v<T, swf::FrameLabel>) return TagCode::FrameLabel;
            else if constexpr (std::is_same_v<T, swf::DefineSprite>) return TagCode::DefineSprite;
            else if constexpr (std::is_same_v<T, swf::JpegTables>) return TagCode::JpegTables;
            else if constexpr (std::is_same_v<T, swf::DefineBitsJpeg>) {
                static constexpr uint16_t c[] = {TagCode::DefineBits, TagCode::DefineBits, TagCode::DefineBitsJpeg2, TagCode::DefineBitsJpeg3, TagCode::DefineBitsJpeg4};
                return c[std::clamp<int>(t.version, 1, 4)];
            } else if constexpr (std::is_same_v<T, swf::DefineBitsLossless>) {
                return t.version == 1 ? TagCode::DefineBitsLossless : TagCode::DefineBitsLossless2;
            } else if constexpr (std::is_same_v<T, swf::DefineFont>) {
                return t.version == 1 ? TagCode::DefineFont : t.version == 2 ? TagCode::DefineFont2 : TagCode::DefineFont3;
            } else if constexpr (std::is_same_v<T, swf::DefineFontInfo>) {
                return t.version == 1 ? TagCode::DefineFontInfo : TagCode::DefineFontInfo2;
            } else if constexpr (std::is_same_v<T, swf::DefineText>) {
                return t.version == 1 ? TagCode::DefineText : TagCode::DefineText2;
            } else if constexpr (std::is_same_v<T, swf::DefineEditText>) return TagCode::DefineEditText;
            else if constexpr (std::is_same_v<T, swf::DefineMorphShape>) {
                return t.version == 1 ? TagCode::DefineMorphShape : TagCode::DefineMorphShape2;
            } else if constexpr (std::is_same_v<T, swf::DefineButton>) {
                return t.version == 1 ? TagCode::DefineButton : TagCode::DefineButton2;
            } else if constexpr (std::is_same_v<T, swf::DefineButtonCxform>) return TagCode::DefineButtonCxform;
            else if constexpr (std::is_same_v<T, swf::DefineScalingGrid>) return TagCode::DefineScalingGrid;
            else if constexpr (std::is_same_v<T, swf::FileAttributes>) return TagCode::FileAttributes;
            else if constexpr (std::is_same_v<T, swf::Metadata>) return TagCode::Metadata;
            else if constexpr (std::is_same_v<T, swf::ScriptLimits>) return TagCode::ScriptLimits;
            else if constexpr (std::is_same_v<T, swf::ExportAssets>) return TagCode::ExportAssets;
            else return t.code;
        },
        tag.v);
}

// Gives the body alone, without code or length, starting in a fresh buffer so that its size is
// known before the header is written.
std::vector<uint8_t> writeTagBody(const Tag& tag, int swfVersion)
{
    BitWriter body;
    writeBody(body, tag, swfVersion);
    return std::move(body.out);
}

void writeTag(BitWriter& out, const Tag& tag, int swfVersion)
{
    const uint16_t code = tagCode(tag);
    const std::vector<uint8_t> body = writeTagBody(tag, swfVersion);
    // Bitmap tags always take the long header, as players expect.
    const bool forceLong = code == TagCode::DefineBits || code == TagCode::DefineBitsJpeg2
        || code == TagCode::DefineBitsJpeg3 || code == TagCode::DefineBitsJpeg4
        || code == TagCode::DefineBitsLossless || code == TagCode::DefineBitsLossless2;
    // The short header packs the code above six bits of length: code 9 with a 3-byte body gives 9
    // * 64 + 3 = 0x0243. A length of 0x3f is the mark of the long header, so a body of 63 bytes
    // already needs the 32-bit length.
    if (body.size() < 0x3f && !forceLong) {
        out.u16(uint16_t(code << 6 | body.size()));
    } else {
        out.u16(uint16_t(code << 6 | 0x3f));
        out.u32(uint32_t(body.size()));
    }
    out.bytes(body);
}

// Everything after the first eight bytes is built uncompressed, since the length in the header is
// needed before any packing. Throws FormatError if LZMA fails or if a shape edge is too long.
std::vector<uint8_t> writeSwf(const SwfFile& file)
{
    BitWriter body;
    writeRect(body, file.header.frameSize);
    body.u16(file.header.frameRate);
    body.u16(file.header.frameCount);
    for (const auto& t : file.tags)
        writeTag(body, t, file.header.version);
    // A zero word is the end tag that closes the movie's tag list.
    body.u16(0);

    // This is the size of the whole file before compression, with the eight header bytes,
    // whichever compression is used. It is stored lowest byte first.
    const uint32_t length = uint32_t(body.size() + 8);
    std::vector<uint8_t> out{uint8_t(file.header.compression), 'W', 'S', file.header.version};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    if (file.header.compression == 'C') {
        // compressBound gives the worst case for this input, so the buffer is large enough.
        // compress2 then sets `size` to the bytes really used, and only those are copied.
        uLongf size = compressBound(uLong(body.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, body.out.data(), uLong(body.size()), Z_BEST_COMPRESSION);
        out.insert(out.end(), packed.begin(), packed.begin() + long(size));
        return out;
    }
#ifdef KV_HAVE_LZMA
    if (file.header.compression == 'Z') {
        lzma_options_lzma opt;
        lzma_lzma_preset(&opt, 6);
        lzma_stream ls = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&ls, &opt) != LZMA_OK)
            throw FormatError("cannot start the LZMA encoder");
        std::vector<uint8_t> packed(body.size() + body.size() / 2 + 1024);
        ls.next_in = body.out.data();
        ls.avail_in = body.size();
        ls.next_out = packed.data();
        ls.avail_out = packed.size();
        // All input is there at once, so a single finishing call has to reach the end of the
        // stream. If the packed data outgrew the buffer, the result would not be LZMA_STREAM_END
        // and the check below would throw.
        const lzma_ret rc = lzma_code(&ls, LZMA_FINISH);
        const size_t n = packed.size() - ls.avail_out;
        // Releases the encoder before the check, so that the throw below does not leak its memory.
        lzma_end(&ls);
        if (rc != LZMA_STREAM_END || n < 13)
            throw FormatError("LZMA compression failed");
        // The container's 13-byte header becomes: compressed length, then the 5 property bytes.
        const uint32_t compressed = uint32_t(n - 13);
        // The length leaves out the 13 header bytes: 1013 bytes from the encoder give 1000. The
        // check for n < 13 above keeps this subtraction from wrapping.
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(compressed >> (8 * i)));
        out.insert(out.end(), packed.begin(), packed.begin() + 5);
        // Skips bytes 5 to 12, the container's own uncompressed size, which has no place in this
        // layout because the file header already holds a length.
        out.insert(out.end(), packed.begin() + 13, packed.begin() + long(n));
        return out;
    }
#endif
    // Any other compression value ends here, including 'Z' in a build without LZMA. The first byte
    // is set to 'F' so that the signature matches the uncompressed data that follows.
    out[0] = 'F';
    out.insert(out.end(), body.out.begin(), body.out.end());
    return out;
}

} // namespace swf
