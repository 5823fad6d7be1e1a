/*
 * Turns the bytes of an SWF movie into a header and a list of typed tags. readSwf has
 * decompressBody check the signature and unpack the body, reads the frame header, then hands the
 * rest to readTags, which splits it by code and length and lets readTag parse a body through a
 * BitReader of its own. A sprite leads from readTag back into readTags, one nesting level deeper.
 * A FormatError from a tag's parser is caught in readTags, which keeps that tag as raw bytes;
 * errors in the signature, the decompression or the frame header reach the caller of readSwf.
 */
#include "swf/format/reader.h"
#include "swf/format/tag_codes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>
#ifdef KV_HAVE_LZMA
#include <lzma.h>
#endif

namespace swf {

// One 5-bit width serves all four signed fields, stored as both x values, then both y values. With
// a width of 11 the rectangle takes 5 + 44 = 49 bits, and the closing align drops the 7 bits left
// in the seventh byte. Width 0 gives four zeros in a single byte.
Rect readRect(BitReader& in)
{
    in.align();
    const int n = int(in.ub(5));
    Rect r;
    r.xMin = in.sb(n);
    r.xMax = in.sb(n);
    r.yMin = in.sb(n);
    r.yMax = in.sb(n);
    in.align();
    return r;
}

// Scale and rotation are optional pairs, each with its own flag and width; a pair that is absent
// keeps the defaults of Matrix. The translation has no flag, so the smallest matrix is 1 + 1 + 5 =
// 7 bits, padded to one byte.
Matrix readMatrix(BitReader& in)
{
    in.align();
    Matrix m;
    if (in.flag()) {
        const int n = int(in.ub(5));
        m.scaleX = in.sb(n);
        m.scaleY = in.sb(n);
    }
    if (in.flag()) {
        const int n = int(in.ub(5));
        m.rotateSkew0 = in.sb(n);
        m.rotateSkew1 = in.sb(n);
    }
    const int n = int(in.ub(5));
    m.translateX = in.sb(n);
    m.translateY = in.sb(n);
    in.align();
    return m;
}

CxForm readCxForm(BitReader& in, bool withAlpha)
{
    in.align();
    CxForm c;
    // The flag for the add terms is stored first, yet the multiply terms come first in the data,
    // so the two blocks below must not be swapped to match the flags.
    const bool hasAdd = in.flag();
    const bool hasMul = in.flag();
    // Four bits allow a width of at most 15, so the add terms fit an int16_t.
    const int n = int(in.ub(4));
    if (hasMul) {
        c.rMul = Fixed8(in.sb(n));
        c.gMul = Fixed8(in.sb(n));
        c.bMul = Fixed8(in.sb(n));
        if (withAlpha)
            c.aMul = Fixed8(in.sb(n));
    }
    if (hasAdd) {
        c.rAdd = int16_t(in.sb(n));
        c.gAdd = int16_t(in.sb(n));
        c.bAdd = int16_t(in.sb(n));
        if (withAlpha)
            c.aAdd = int16_t(in.sb(n));
    }
    in.align();
    return c;
}

// Leaves alpha at its default; readRgba fills it in afterwards.
Rgba readRgb(BitReader& in)
{
    Rgba c;
    c.r = in.u8();
    c.g = in.u8();
    c.b = in.u8();
    return c;
}

Rgba readRgba(BitReader& in)
{
    Rgba c = readRgb(in);
    c.a = in.u8();
    return c;
}

namespace {

// Counts may be stored wide; a count can never exceed the bytes that remain, which keeps a
// lying count from reserving memory the file does not back.
template <typename V>
void reserveBounded(V& v, size_t count, const BitReader& in)
{
    // The caller's loop still runs to the stated count, so a count that is too high ends in a
    // FormatError from the reader.
    v.reserve(std::min(count, in.remaining()));
}

// Both modes and the count share one byte (2 + 2 + 4 bits), so there are at most 15 records and
// the byte reads that follow lose no bits. The focal point comes after the records and is stored
// only for the focal fill type.
Gradient readGradient(BitReader& in, bool rgba, bool focal)
{
    Gradient g;
    g.spreadMode = uint8_t(in.ub(2));
    g.interpolationMode = uint8_t(in.ub(2));
    const int count = int(in.ub(4));
    for (int i = 0; i < count; ++i) {
        GradRecord r;
        r.ratio = in.u8();
        r.color = rgba ? readRgba(in) : readRgb(in);
        g.records.push_back(r);
    }
    if (focal)
        g.focalPoint = in.s16();
    return g;
}

FillStyle readFillStyle(BitReader& in, int shapeVersion)
{
    FillStyle f;
    f.type = in.u8();
    // Colours carry alpha from shape version 3 on; reading the wrong size here would shift
    // everything after it.
    const bool rgba = shapeVersion >= 3;
    switch (f.type) {
    case FillStyle::Solid:
        f.color = rgba ? readRgba(in) : readRgb(in);
        break;
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal:
        f.matrix = readMatrix(in);
        f.gradient = readGradient(in, rgba, f.type == FillStyle::Focal);
        break;
    case FillStyle::RepeatingBitmap:
    case FillStyle::ClippedBitmap:
    case FillStyle::NonSmoothedRepeatingBitmap:
    case FillStyle::NonSmoothedClippedBitmap:
        f.bitmapId = in.u16();
        f.matrix = readMatrix(in);
        break;
    default:
        // The size of an unknown style is unknown too, so nothing behind it could be located. The
        // error gives up the whole tag, which readTags then keeps raw.
        throw FormatError("unknown fill style type");
    }
    return f;
}

LineStyle readLineStyle(BitReader& in, int shapeVersion)
{
    LineStyle l;
    l.width = in.u16();
    // Before shape version 4 a line style is just a width and a colour; the caps, joins and fills
    // below belong to version 4.
    if (shapeVersion < 4) {
        l.color = shapeVersion >= 3 ? readRgba(in) : readRgb(in);
        return l;
    }
    l.startCap = uint8_t(in.ub(2));
    l.join = uint8_t(in.ub(2));
    const bool hasFill = in.flag();
    l.noHScale = in.flag();
    l.noVScale = in.flag();
    l.pixelHinting = in.flag();
    // Unused bits that have to be consumed: 2 + 2 + 1 + 1 + 1 + 1 before them, these 5, then 1 + 2
    // make exactly 16, so the next field starts on a byte boundary.
    in.ub(5);
    l.noClose = in.flag();
    l.endCap = uint8_t(in.ub(2));
    // The miter limit is stored only for this join value, ahead of the fill or colour.
    if (l.join == 2)
        l.miterLimit = in.s16();
    if (hasFill)
        l.fill = readFillStyle(in, shapeVersion);
    else
        l.color = readRgba(in);
    return l;
}

// A byte of 255 is an escape to a 16-bit count where extended counts are allowed: FF 2C 01 gives
// 300. Where they are not, 255 is simply the count.
size_t readCount(BitReader& in, bool extended)
{
    size_t n = in.u8();
    if (n == 0xff && extended)
        n = in.u16();
    return n;
}

void readStyles(BitReader& in, int shapeVersion, std::vector<FillStyle>& fills,
                std::vector<LineStyle>& lines)
{
    // Nothing marks where the line styles begin; they follow the last fill style directly, so the
    // fills must be read completely first.
    size_t n = readCount(in, shapeVersion >= 2);
    reserveBounded(fills, n, in);
    for (size_t i = 0; i < n; ++i)
        fills.push_back(readFillStyle(in, shapeVersion));
    n = readCount(in, shapeVersion >= 2);
    reserveBounded(lines, n, in);
    for (size_t i = 0; i < n; ++i)
        lines.push_back(readLineStyle(in, shapeVersion));
}

// Shape records up to the end record. Morph shapes pass a style reader that reads nothing,
// since their styles come before the edges.
std::vector<ShapeRecord> readShapeRecords(BitReader& in, int shapeVersion, bool stylesAllowed)
{
    std::vector<ShapeRecord> records;
    in.align();
    // Widths of the style indexes in the records below. They hold until a record with new styles
    // replaces them.
    int fillBits = int(in.ub(4));
    int lineBits = int(in.ub(4));
    for (;;) {
        ShapeRecord r;
        if (in.flag()) { // edge
            if (in.flag()) {
                r.kind = ShapeRecord::StraightEdge;
                // Edge widths are stored less 2, so a stored 3 means 5 bits per delta.
                const int n = int(in.ub(4)) + 2;
                // A set flag means both deltas are stored. Otherwise one more flag tells a
                // vertical line from a horizontal one, and the delta that is not stored keeps its
                // default.
                if (in.flag()) {
                    r.dx = in.sb(n);
                    r.dy = in.sb(n);
                } else if (in.flag()) {
                    r.dy = in.sb(n);
                } else {
                    r.dx = in.sb(n);
                }
            } else {
                r.kind = ShapeRecord::CurvedEdge;
                const int n = int(in.ub(4)) + 2;
                // The first pair leads to the control point, the second from there to the end of
                // the curve.
                r.dx = in.sb(n);
                r.dy = in.sb(n);
                r.anchorDx = in.sb(n);
                r.anchorDy = in.sb(n);
            }
            records.push_back(std::move(r));
            continue;
        }
        // A non-edge record with all five flags clear is the end record. It is not added to the
        // result.
        const uint32_t flags = in.ub(5);
        if (flags == 0)
            break;
        r.kind = ShapeRecord::StyleChange;
        const bool newStyles = flags & 0x10;
        if (flags & 0x01) {
            r.hasMove = true;
            const int n = int(in.ub(5));
            r.moveX = in.sb(n);
            r.moveY = in.sb(n);
        }
        // An index is stored only when its flag is set, and it uses the widths in force before
        // this record. New styles in the same record change the widths only for the records after
        // it.
        if (flags & 0x02)
            r.fill0 = in.ub(fillBits);
        if (flags & 0x04)
            r.fill1 = in.ub(fillBits);
        if (flags & 0x08)
            r.line = in.ub(lineBits);
        // When styles are not allowed, or in version 1, this flag consumes nothing further and the
        // widths stay as they are.
        if (newStyles && stylesAllowed && shapeVersion >= 2) {
            r.hasNewStyles = true;
            readStyles(in, shapeVersion, r.fillStyles, r.lineStyles);
            fillBits = int(in.ub(4));
            lineBits = int(in.ub(4));
        }
        records.push_back(std::move(r));
    }
    // The end record can stop in the middle of a byte; whatever follows the shape starts on the
    // next one.
    in.align();
    return records;
}

// Reads a filter list into `filters`. A list that names a filter of unknown kind or ends
// before its last filter does is damaged: the filters read whole before the damage are
// kept and false comes back, and the reader stands somewhere inside the list, so nothing
// after it in the same record can be found.
bool readFilters(BitReader& in, std::vector<Filter>& filters)
{
    try {
        const int n = in.u8();
        for (int i = 0; i < n; ++i) {
            Filter f;
            f.id = in.u8();
            size_t len;
            const size_t start = in.pos();
            switch (f.id) {
            // Lengths count the bytes after the id. The parameters are not interpreted here, only
            // measured so that the next filter can be found.
            case 0: len = 23; break;
            case 1: len = 9; break;
            case 2: len = 15; break;
            case 3: len = 27; break;
            case 4:
            case 7: {
                // The length depends on the number of colours: with 2 of them it is 1 + 10 + 19 =
                // 30 bytes, the count byte included.
                const size_t colors = in.u8();
                len = 1 + colors * 5 + 19;
                break;
            }
            case 5: {
                // The length depends on the matrix size: 3 by 3 gives 2 + 8 + 36 + 5 = 51 bytes,
                // including the two size bytes just read.
                const size_t x = in.u8(), y = in.u8();
                len = 2 + 8 + 4 * x * y + 5;
                break;
            }
            case 6: len = 80; break;
            default: return false;
            }
            // Rewind to the filter's first byte so the stored bytes are complete.
            BitReader copy(in.data(), in.size());
            copy.skip(start);
            // Throws when the filter is cut off, before it is added, so the list never holds a
            // partial filter.
            f.bytes = copy.bytes(len);
            // The count bytes of the variable kinds are already consumed, so only the remainder is
            // skipped: 49 of the 51 bytes for a 3 by 3 matrix.
            in.skip(len - (in.pos() - start));
            filters.push_back(std::move(f));
        }
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

// Reads the event handlers of a placed clip. Event masks are 32 bits wide from SWF 6 on and 16
// before, which is why the movie's version is passed down this far. The list ends at a zero mask,
// or at the end of the tag when that mask is absent.
std::vector<ClipAction> readClipActions(BitReader& in, int swfVersion, uint32_t& allFlags)
{
    auto flags = [&]() -> uint32_t { return swfVersion >= 6 ? in.u32() : in.u16(); };
    // Two bytes whose value is not used, but which stand before the masks.
    in.u16();
    allFlags = flags();
    std::vector<ClipAction> out;
    for (;;) {
        if (in.remaining() == 0)
            break;
        const uint32_t events = flags();
        if (events == 0)
            break;
        ClipAction a;
        a.events = events;
        size_t size = in.u32();
        // With this bit set a key code precedes the actions and is counted in the size: a size of
        // 10 means the key code and 9 bytes of actions. A size of 0 has no room for it and would
        // wrap around in the decrement. The 16-bit masks of older movies cannot reach this bit.
        if (events & (1u << 17)) {
            if (size == 0)
                throw FormatError("clip action size too small");
            a.keyCode = in.u8();
            --size;
        }
        a.actions = in.bytes(size);
        out.push_back(std::move(a));
    }
    return out;
}

PlaceObject readPlaceObject(BitReader& in, int version, int swfVersion)
{
    PlaceObject p;
    p.version = uint8_t(version);
    // Version 1 has no presence flags: the matrix and the colour transform are there if the tag
    // still has bytes left.
    if (version == 1) {
        p.characterId = in.u16();
        p.depth = in.u16();
        if (!in.atEnd())
            p.matrix = readMatrix(in);
        if (!in.atEnd())
            p.cxform = readCxForm(in, false);
        return p;
    }
    const uint8_t f = in.u8();
    // Version 2 has no second flag byte; zero switches off every field that depends on it.
    const uint8_t f2 = version >= 3 ? in.u8() : 0;
    p.depth = in.u16();
    p.move = f & 0x01;
    p.hasImage = f2 & 0x10;
    // The class name comes before the character id and is also present when an image is flagged
    // together with a character id.
    if ((f2 & 0x08) || (p.hasImage && (f & 0x02)))
        p.className = in.string();
    if (f & 0x02)
        p.characterId = in.u16();
    if (f & 0x04)
        p.matrix = readMatrix(in);
    if (f & 0x08)
        p.cxform = readCxForm(in, true);
    if (f & 0x10)
        p.ratio = in.u16();
    if (f & 0x20)
        p.name = in.string();
    if (f & 0x40)
        p.clipDepth = in.u16();
    // A damaged filter list loses only its own damaged part: the object is still placed,
    // with the filters read whole, but the fields after the list cannot be found.
    if (f2 & 0x01) {
        p.filters.emplace();
        if (!readFilters(in, *p.filters))
            return p;
    }
    // From here on each field can be found only because the filter list was read to its exact end.
    if (f2 & 0x02)
        p.blendMode = in.u8();
    if (f2 & 0x04)
        p.bitmapCache = in.u8();
    if (f2 & 0x20)
        p.visible = in.u8();
    if (f2 & 0x40)
        p.backgroundColor = readRgba(in);
    // This flag sits in the first flag byte, but its data is the last in the tag, after the fields
    // of the second byte.
    if (f & 0x80)
        p.clipActions = readClipActions(in, swfVersion, p.allEventFlags);
    return p;
}

DefineShape readDefineShape(BitReader& in, int version)
{
    DefineShape s;
    s.version = uint8_t(version);
    s.id = in.u16();
    s.bounds = readRect(in);
    // Version 4 puts a second rectangle and a flag byte between the bounds and the styles.
    if (version >= 4) {
        s.edgeBounds = readRect(in);
        s.flags = in.u8();
    }
    s.shape = readShape(in, version, true);
    return s;
}

// Start and end values are stored side by side, property by property, and are split here into the
// two halves of the style. Colours always carry alpha, so no shape version is needed.
MorphFillStyle readMorphFill(BitReader& in)
{
    MorphFillStyle f;
    f.type = in.u8();
    switch (f.type) {
    case FillStyle::Solid:
        f.startColor = readRgba(in);
        f.endColor = readRgba(in);
        break;
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal: {
        f.startMatrix = readMatrix(in);
        f.endMatrix = readMatrix(in);
        f.spreadMode = uint8_t(in.ub(2));
        f.interpolationMode = uint8_t(in.ub(2));
        const int n = int(in.ub(4));
        for (int i = 0; i < n; ++i) {
            // Each stored record is a start and end pair. Adding one to each list keeps them
            // equally long, so the same index in both belongs together.
            GradRecord a, b;
            a.ratio = in.u8();
            a.color = readRgba(in);
            b.ratio = in.u8();
            b.color = readRgba(in);
            f.startRecords.push_back(a);
            f.endRecords.push_back(b);
        }
        if (f.type == FillStyle::Focal) {
            f.startFocal = in.s16();
            f.endFocal = in.s16();
        }
        break;
    }
    case FillStyle::RepeatingBitmap:
    case FillStyle::ClippedBitmap:
    case FillStyle::NonSmoothedRepeatingBitmap:
    case FillStyle::NonSmoothedClippedBitmap:
        f.bitmapId = in.u16();
        f.startMatrix = readMatrix(in);
        f.endMatrix = readMatrix(in);
        break;
    default:
        throw FormatError("unknown morph fill style type");
    }
    return f;
}

MorphLineStyle readMorphLine(BitReader& in, int version)
{
    MorphLineStyle l;
    l.startWidth = in.u16();
    l.endWidth = in.u16();
    // Version 1 stores only the two widths and the two colours.
    if (version < 2) {
        l.startColor = readRgba(in);
        l.endColor = readRgba(in);
        return l;
    }
    l.startCap = uint8_t(in.ub(2));
    l.join = uint8_t(in.ub(2));
    const bool hasFill = in.flag();
    l.noHScale = in.flag();
    l.noVScale = in.flag();
    l.pixelHinting = in.flag();
    // Unused bits, which complete the same 16-bit group as in readLineStyle.
    in.ub(5);
    l.noClose = in.flag();
    l.endCap = uint8_t(in.ub(2));
    if (l.join == 2)
        l.miterLimit = in.s16();
    // A fill takes the place of both colours; they are not stored beside it.
    if (hasFill)
        l.fill = readMorphFill(in);
    else {
        l.startColor = readRgba(in);
        l.endColor = readRgba(in);
    }
    return l;
}

// Reads one set of styles and two separate edge lists. The start edges follow the styles directly,
// while the end edges are located through a stored offset when it is usable and otherwise taken
// from where the start edges stopped.
DefineMorphShape readMorphShape(BitReader& in, int version)
{
    DefineMorphShape m;
    m.version = uint8_t(version);
    m.id = in.u16();
    m.startBounds = readRect(in);
    m.endBounds = readRect(in);
    if (version >= 2) {
        m.startEdgeBounds = readRect(in);
        m.endEdgeBounds = readRect(in);
        m.flags = in.u8();
    }
    const uint32_t offset = in.u32();
    // The offset counts from the byte after its own field, so the position is taken once the field
    // is read: position 40 with an offset of 100 means the end edges begin at 140.
    const size_t endEdgesAt = in.pos() + offset;
    // The 16-bit escape for counts applies to both morph versions, unlike in plain shapes.
    size_t n = readCount(in, true);
    reserveBounded(m.fillStyles, n, in);
    for (size_t i = 0; i < n; ++i)
        m.fillStyles.push_back(readMorphFill(in));
    n = readCount(in, true);
    reserveBounded(m.lineStyles, n, in);
    for (size_t i = 0; i < n; ++i)
        m.lineStyles.push_back(readMorphLine(in, version));
    // The shape version passed here matters only for reading new styles, which are not allowed, so
    // 3 serves both morph versions.
    m.startEdges = readShapeRecords(in, 3, false);
    // The stored offset says where the end edges begin; trust it when it points inside.
    if (offset != 0 && endEdgesAt <= in.size() && endEdgesAt >= in.pos()) {
        in.skip(endEdgesAt - in.pos());
    }
    // A tag that stops after the start edges leaves the end edges empty instead of failing.
    if (!in.atEnd())
        m.endEdges = readShapeRecords(in, 3, false);
    return m;
}

// Reads records until a zero flag byte. Filters exist only from version 2 on, so the version 1
// caller passes no `damaged`; when it is set, the reader stands inside a filter list and the
// caller has to find its own way to what follows.
std::vector<ButtonRecord> readButtonRecords(BitReader& in, int version, bool* damaged = nullptr)
{
    std::vector<ButtonRecord> out;
    for (;;) {
        const uint8_t f = in.u8();
        if (f == 0)
            break;
        ButtonRecord r;
        // The low four bits are the button states this record appears in; the higher bits announce
        // optional fields.
        r.states = f & 0x0f;
        r.characterId = in.u16();
        r.depth = in.u16();
        r.matrix = readMatrix(in);
        if (version >= 2) {
            r.cxform = readCxForm(in, true);
            // Past a damaged list the next records cannot be found; those before it
            // and this one (with the filters read whole) still show.
            if ((f & 0x10) && !readFilters(in, r.filters)) {
                out.push_back(std::move(r));
                if (damaged)
                    *damaged = true;
                return out;
            }
            if (f & 0x20)
                r.blendMode = in.u8();
        }
        out.push_back(std::move(r));
    }
    return out;
}

DefineButton readButton(BitReader& in, int version)
{
    DefineButton b;
    b.version = uint8_t(version);
    b.id = in.u16();
    // Version 1 has a single action block, which is simply the rest of the tag after the records.
    if (version == 1) {
        b.records = readButtonRecords(in, 1);
        b.actions = in.rest();
        return b;
    }
    b.trackAsMenu = in.u8() & 1;
    // The action offset is measured from its own field, so this position has to be taken before
    // reading it.
    const size_t offsetAt = in.pos();
    const uint16_t actionOffset = in.u16();
    bool damaged = false;
    b.records = readButtonRecords(in, 2, &damaged);
    // Zero means the button has no actions, whatever bytes may follow.
    if (actionOffset == 0)
        return b;
    // The actions are found by their offset when the records before them could not be
    // read to their end.
    if (damaged) {
        // With the field at 3 and an offset of 40 the actions begin at 43. An offset that points
        // backwards or past the end is unusable, and the button keeps its records without actions.
        // After undamaged records the reader already stands at the actions and the offset is not
        // consulted.
        if (offsetAt + actionOffset < in.pos() || offsetAt + actionOffset > in.size())
            return b;
        in.skip(offsetAt + actionOffset - in.pos());
    }
    for (;;) {
        const size_t start = in.pos();
        const uint16_t size = in.u16();
        ButtonCondAction a;
        a.conditions = in.u16();
        // A size of zero marks the last block, which runs to the end of the tag.
        if (size == 0) {
            a.actions = in.rest();
            b.conditions.push_back(std::move(a));
            break;
        }
        // The size includes the 4 bytes of the size and conditions fields; anything smaller would
        // make the subtraction below wrap around.
        if (size < 4)
            throw FormatError("button action size too small");
        // A size of 20 leaves 16 bytes of actions.
        a.actions = in.bytes(size - (in.pos() - start));
        b.conditions.push_back(std::move(a));
    }
    return b;
}

DefineFont readFont1(BitReader& in)
{
    DefineFont f;
    f.version = 1;
    f.id = in.u16();
    const size_t base = in.pos();
    // A font without an offset table is accepted as one with no glyphs.
    if (in.atEnd())
        return f;
    // No glyph count is stored. The table comes first and the first glyph follows it, so the first
    // offset is also the table's size in bytes: 6 means three 2-byte offsets.
    const uint16_t first = in.u16();
    const size_t count = first / 2;
    // The first offset is already consumed, so the loop reads from the second one.
    std::vector<uint32_t> offsets{first};
    for (size_t i = 1; i < count; ++i)
        offsets.push_back(in.u16());
    for (size_t i = 0; i < count; ++i) {
        // Offsets count from the start of the table. A fresh reader per glyph lets the glyphs lie
        // in any order, since a BitReader only moves forward.
        BitReader g(in.data() + base, in.size() - base);
        if (offsets[i] > g.size())
            throw FormatError("glyph offset out of range");
        g.skip(offsets[i]);
        // Glyph shapes hold only edges, without the fill and line style lists that precede a drawn
        // shape.
        f.glyphs.push_back(readShape(g, 1, false));
    }
    return f;
}

// The font is laid out as a name, an offset table, the glyph shapes, a code table and an optional
// layout. Glyphs and codes are reached through offsets relative to the offset table; the layout
// follows the codes directly, so the codes must be read first and in full.
DefineFont readFont23(BitReader& in, int version)
{
    DefineFont f;
    f.version = uint8_t(version);
    f.id = in.u16();
    const uint8_t storedFlags = in.u8();
    // Layout, wide offsets and wide codes describe the encoding; the writer derives them.
    f.flags = storedFlags & ~0x8c;
    f.language = in.u8();
    const size_t nameLen = in.u8();
    const auto name = in.bytes(nameLen);
    f.name.assign(name.begin(), name.end());
    const size_t n = in.u16();
    const bool wideOffsets = storedFlags & 0x08;
    const bool wideCodes = storedFlags & 0x04;
    const size_t tableStart = in.pos();
    std::vector<uint32_t> offsets;
    reserveBounded(offsets, n, in);
    for (size_t i = 0; i < n; ++i)
        offsets.push_back(wideOffsets ? in.u32() : in.u16());
    uint32_t codeTable = 0;
    // With glyphs present the code table offset is required, and reading it throws if it is
    // missing. A font without glyphs may leave it out, so there it is read only if enough bytes
    // remain.
    if (n > 0 || in.remaining() >= (wideOffsets ? 4u : 2u))
        codeTable = wideOffsets ? in.u32() : in.u16();
    for (size_t i = 0; i < n; ++i) {
        BitReader g(in.data() + tableStart, in.size() - tableStart);
        if (offsets[i] > g.size())
            throw FormatError("glyph offset out of range");
        g.skip(offsets[i]);
        f.glyphs.push_back(readShape(g, 1, false));
    }
    if (n > 0) {
        // Checked before the sum below is used to move the reader.
        if (size_t(codeTable) > in.size() - tableStart)
            throw FormatError("code table offset out of range");
        // The glyphs were read through readers of their own, so `in` still stands just after the
        // offsets. It is replaced by a reader placed at the code table. Without glyphs it carries
        // on from where it is.
        BitReader rest(in.data(), in.size());
        rest.skip(tableStart + codeTable);
        in = rest;
    }
    for (size_t i = 0; i < n; ++i)
        f.codes.push_back(wideCodes ? in.u16() : in.u8());
    f.hasLayout = storedFlags & 0x80;
    if (f.hasLayout) {
        f.ascent = in.u16();
        f.descent = in.u16();
        f.leading = in.s16();
        // Advances and bounds have no count of their own; there is one of each per glyph, all
        // advances before the first rectangle.
        for (size_t i = 0; i < n; ++i)
            f.advances.push_back(in.s16());
        for (size_t i = 0; i < n; ++i)
            f.glyphBounds.push_back(readRect(in));
        // Some writers leave the count out, or state more pairs than they wrote: the pairs
        // that are whole are kept and the font stays usable.
        const size_t stated = in.remaining() >= 2 ? in.u16() : 0;
        // Two codes and a 2-byte adjustment: 2 + 2 + 2 bytes with wide codes, 1 + 1 + 2 otherwise.
        // If 100 narrow pairs are stated but 20 bytes remain, 5 are read.
        const size_t recordSize = wideCodes ? 6 : 4;
        const size_t k = std::min(stated, in.remaining() / recordSize);
        reserveBounded(f.kerning, k, in);
        for (size_t i = 0; i < k; ++i) {
            KerningRecord r;
            r.code1 = wideCodes ? in.u16() : in.u8();
            r.code2 = wideCodes ? in.u16() : in.u8();
            r.adjustment = in.s16();
            f.kerning.push_back(r);
        }
    }
    return f;
}

DefineFontInfo readFontInfo(BitReader& in, int version)
{
    DefineFontInfo f;
    f.version = uint8_t(version);
    f.fontId = in.u16();
    // The length byte is the argument, so it is consumed before bytes() copies the name that
    // follows it.
    const auto name = in.bytes(in.u8());
    f.name.assign(name.begin(), name.end());
    f.flags = in.u8();
    if (version >= 2)
        f.language = in.u8();
    const bool wide = f.flags & 0x01;
    // No count is stored: the codes run to the end of the tag. With wide codes a single byte left
    // over is ignored.
    while (in.remaining() >= (wide ? 2u : 1u))
        f.codes.push_back(wide ? in.u16() : in.u8());
    return f;
}

DefineText readText(BitReader& in, int version)
{
    DefineText t;
    t.version = uint8_t(version);
    t.id = in.u16();
    t.bounds = readRect(in);
    t.matrix = readMatrix(in);
    // These two widths apply to the glyphs of every record in the tag. One above 32 makes ub throw
    // as soon as a glyph is read.
    const int glyphBits = in.u8();
    const int advanceBits = in.u8();
    for (;;) {
        // The closing zero byte may be missing; the end of the tag then ends the list.
        if (in.atEnd())
            break;
        const uint8_t f = in.u8();
        if (f == 0)
            break;
        TextRecord r;
        // This flag covers two fields that are not adjacent: the font id here, and the height
        // after the colour and the offsets. A field whose flag is clear keeps its default in the
        // record and is not copied from the record before.
        if (f & 0x08)
            r.fontId = in.u16();
        if (f & 0x04)
            r.color = version >= 2 ? readRgba(in) : readRgb(in);
        if (f & 0x01)
            r.xOffset = in.s16();
        if (f & 0x02)
            r.yOffset = in.s16();
        if (f & 0x08)
            r.height = in.u16();
        const int count = in.u8();
        for (int i = 0; i < count; ++i) {
            TextRecord::Glyph g;
            g.index = in.ub(glyphBits);
            g.advance = in.sb(advanceBits);
            r.glyphs.push_back(g);
        }
        // Glyphs are packed without padding between them, so only the end of the whole run returns
        // to a byte boundary.
        in.align();
        t.records.push_back(std::move(r));
    }
    return t;
}

// Both flag bytes come ahead of the fields they announce, so they are unpacked first and the
// optional fields are then read in stored order.
DefineEditText readEditText(BitReader& in)
{
    DefineEditText e;
    e.id = in.u16();
    e.bounds = readRect(in);
    const uint8_t a = in.u8(), b = in.u8();
    const bool hasText = a & 0x80;
    e.wordWrap = a & 0x40;
    e.multiline = a & 0x20;
    e.password = a & 0x10;
    e.readOnly = a & 0x08;
    const bool hasColor = a & 0x04, hasMax = a & 0x02, hasFont = a & 0x01;
    const bool hasFontClass = b & 0x80;
    e.autoSize = b & 0x40;
    e.hasLayout = b & 0x20;
    e.noSelect = b & 0x10;
    e.border = b & 0x08;
    e.wasStatic = b & 0x04;
    e.html = b & 0x02;
    e.useOutlines = b & 0x01;
    if (hasFont)
        e.fontId = in.u16();
    if (hasFontClass)
        e.fontClass = in.string();
    // The height is stored once if the font is given by either id or class name.
    if (hasFont || hasFontClass)
        e.fontHeight = in.u16();
    if (hasColor)
        e.color = readRgba(in);
    if (hasMax)
        e.maxLength = in.u16();
    if (e.hasLayout) {
        e.align = in.u8();
        e.leftMargin = in.u16();
        e.rightMargin = in.u16();
        e.indent = in.u16();
        e.leading = in.s16();
    }
    // The variable name has no flag and is stored even when empty, so it must be consumed before
    // the optional text.
    e.variableName = in.string();
    if (hasText)
        e.initialText = in.string();
    return e;
}

} // namespace

// Used for drawn shapes with their leading style lists and for font glyphs without them.
// Withholding the styles also bars new ones inside the records.
Shape readShape(BitReader& in, int shapeVersion, bool withStyles)
{
    Shape s;
    if (withStyles)
        readStyles(in, shapeVersion, s.fillStyles, s.lineStyles);
    s.records = readShapeRecords(in, shapeVersion, withStyles);
    return s;
}

// Parses one tag body. The reader covers just that body, so a parser cannot run on into the next
// tag, and bytes it leaves unread are dropped. Byte blocks are copied into the result, so it does
// not depend on `body` afterwards.
Tag readTag(uint16_t code, const uint8_t* body, size_t size, int swfVersion,
            const ReadLimits& limits, int nesting)
{
    BitReader in(body, size);
    switch (code) {
    case TagCode::End: return EndTag{};
    case TagCode::ShowFrame: return swf::ShowFrame{};
    case TagCode::DefineShape: return readDefineShape(in, 1);
    case TagCode::DefineShape2: return readDefineShape(in, 2);
    case TagCode::DefineShape3: return readDefineShape(in, 3);
    case TagCode::DefineShape4: return readDefineShape(in, 4);
    case TagCode::PlaceObject: return readPlaceObject(in, 1, swfVersion);
    case TagCode::PlaceObject2: return readPlaceObject(in, 2, swfVersion);
    case TagCode::PlaceObject3: return readPlaceObject(in, 3, swfVersion);
    case TagCode::RemoveObject: {
        swf::RemoveObject r;
        r.version = 1;
        r.characterId = in.u16();
        r.depth = in.u16();
        return r;
    }
    case TagCode::RemoveObject2: {
        swf::RemoveObject r;
        r.version = 2;
        r.depth = in.u16();
        return r;
    }
    case TagCode::SetBackgroundColor: return swf::SetBackgroundColor{readRgb(in)};
    case TagCode::DoAction: return swf::DoAction{in.rest()};
    case TagCode::DoInitAction: {
        swf::DoInitAction d;
        d.spriteId = in.u16();
        d.actions = in.rest();
        return d;
    }
    case TagCode::FrameLabel: {
        swf::FrameLabel f;
        f.label = in.string();
        // The anchor byte is optional after the label; without it the label is not an anchor.
        f.anchor = !in.atEnd() && in.u8() == 1;
        return f;
    }
    case TagCode::DefineSprite: {
        // Bounds the recursion between readTag and readTags. Nesting starts at 0, so a limit of 1
        // accepts sprites on the main timeline but none inside them.
        if (nesting >= limits.maxSpriteNesting)
            throw FormatError("sprites nested too deeply");
        swf::DefineSprite s;
        s.id = in.u16();
        s.frameCount = in.u16();
        std::vector<std::string> warnings;
        const size_t start = in.pos();
        s.tags = readTags(in, swfVersion, limits, nesting + 1, &warnings, &s.ended);
        // What the sprite's tags took up, including an end tag; bytes after that are not counted.
        s.byteLength = uint32_t(in.pos() - start);
        // One damaged tag inside gives up the sprite as a whole: the readTags call that asked for
        // it catches this and keeps the sprite's bytes raw. In nested sprites the warning travels
        // outwards the same way.
        if (!warnings.empty())
            throw FormatError("sprite " + std::to_string(s.id) + ": " + warnings.front());
        return s;
    }
    case TagCode::JpegTables: return swf::JpegTables{in.rest()};
    case TagCode::DefineBits:
    case TagCode::DefineBitsJpeg2:
    case TagCode::DefineBitsJpeg3:
    case TagCode::DefineBitsJpeg4: {
        DefineBitsJpeg j;
        j.version = code == TagCode::DefineBits ? 1 : code == TagCode::DefineBitsJpeg2 ? 2 : code == TagCode::DefineBitsJpeg3 ? 3 : 4;
        j.id = in.u16();
        if (j.version >= 3) {
            // This is also the length of the image data. It counts from after the deblocking
            // field, which only version 4 has, so that field must be read first.
            const uint32_t alphaOffset = in.u32();
            if (j.version == 4)
                j.deblocking = in.s16();
            j.imageData = in.bytes(alphaOffset);
            j.alphaData = in.rest();
        } else {
            j.imageData = in.rest();
        }
        return j;
    }
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2: {
        swf::DefineBitsLossless l;
        l.version = code == TagCode::DefineBitsLossless ? 1 : 2;
        l.id = in.u16();
        l.format = in.u8();
        l.width = in.u16();
        l.height = in.u16();
        // Only this format has a colour table, and its size comes before the compressed data,
        // which is stored here without being inflated.
        if (l.format == 3)
            l.colorTableSize = in.u8();
        l.zlibData = in.rest();
        return l;
    }
    case TagCode::DefineFont: return readFont1(in);
    case TagCode::DefineFont2: return readFont23(in, 2);
    case TagCode::DefineFont3: return readFont23(in, 3);
    case TagCode::DefineFontInfo: return readFontInfo(in, 1);
    case TagCode::DefineFontInfo2: return readFontInfo(in, 2);
    case TagCode::DefineText: return readText(in, 1);
    case TagCode::DefineText2: return readText(in, 2);
    case TagCode::DefineEditText: return readEditText(in);
    case TagCode::DefineMorphShape: return readMorphShape(in, 1);
    case TagCode::DefineMorphShape2: return readMorphShape(in, 2);
    case TagCode::DefineButton: return readButton(in, 1);
    case TagCode::DefineButton2: return readButton(in, 2);
    case TagCode::DefineButtonCxform: {
        swf::DefineButtonCxform c;
        c.buttonId = in.u16();
        c.cxform = readCxForm(in, false);
        return c;
    }
    case TagCode::FileAttributes: {
        // Some writers store a single byte.
        uint32_t flags = 0;
        for (int i = 0; i < 4 && !in.atEnd(); ++i)
            flags |= uint32_t(in.u8()) << (8 * i);
        return swf::FileAttributes{flags};
    }
    case TagCode::Metadata: return swf::Metadata{in.string()};
    case TagCode::ScriptLimits: {
        swf::ScriptLimits s;
        s.maxRecursionDepth = in.u16();
        s.timeoutSeconds = in.u16();
        return s;
    }
    case TagCode::ExportAssets: {
        swf::ExportAssets e;
        const int n = in.u16();
        for (int i = 0; i < n; ++i) {
            // Read in a statement of its own because the order in which function arguments are
            // evaluated is unspecified, and the id must be consumed before the string.
            const uint16_t id = in.u16();
            e.assets.emplace_back(id, in.string());
        }
        return e;
    }
    default:
        // A code without a parser is no error; its body is kept as it came.
        return UnknownTag{code, in.rest()};
    }
}

// Reads tags up to an end tag, the end of the data or a tag that does not fit. `ended` reports
// whether an end tag was really found, and both it and `warnings` may be null. The end tag itself
// is not added to the list.
std::vector<Tag> readTags(BitReader& in, int swfVersion, const ReadLimits& limits, int nesting,
                          std::vector<std::string>* warnings, bool* ended)
{
    std::vector<Tag> tags;
    if (ended)
        *ended = false;
    while (in.remaining() >= 2) {
        const uint16_t codeAndLength = in.u16();
        // The upper ten bits are the code and the lower six the length: 0x0085 is code 2 with 5
        // bytes. A length of 63 means the real one follows in 32 bits.
        const uint16_t code = codeAndLength >> 6;
        size_t length = codeAndLength & 0x3f;
        if (length == 0x3f) {
            if (in.remaining() < 4)
                break;
            length = in.u32();
        }
        if (code == TagCode::End) {
            if (ended)
                *ended = true;
            break;
        }
        if (length > in.remaining()) {
            // A tag running past the end: what came before still plays.
            if (warnings)
                warnings->push_back("tag " + std::to_string(code) + " runs past the end of the data");
            break;
        }
        // The limit applies to each list separately. This throw lies outside the try below, so it
        // ends the whole list: for a sprite the enclosing call catches it, at the top level it
        // leaves readSwf.
        if (tags.size() >= limits.maxTags)
            throw FormatError("too many tags");
        const uint8_t* body = in.data() + in.pos();
        // The reader moves past the body before it is parsed, so the next tag is found however the
        // parsing goes.
        in.skip(length);
        try {
            tags.push_back(readTag(code, body, length, swfVersion, limits, nesting));
        } catch (const FormatError& e) {
            if (warnings)
                warnings->push_back(std::string(TagCode::name(code)) + ": " + e.what());
            // The damaged tag keeps its place in the list, with its bytes unchanged.
            tags.push_back(UnknownTag{code, std::vector<uint8_t>(body, body + length)});
        }
    }
    return tags;
}

// Returns what follows the first 8 bytes of the file, which are themselves never compressed. The
// first letter of the signature selects the format: F is stored plain, C is zlib and Z is LZMA.
std::vector<uint8_t> decompressBody(const uint8_t* data, size_t size, const ReadLimits& limits)
{
    if (size < 8)
        throw FormatError("the file is too short to be a movie");
    const char kind = char(data[0]);
    if ((kind != 'F' && kind != 'C' && kind != 'Z') || data[1] != 'W' || data[2] != 'S')
        throw FormatError("the file is not a Flash movie");
    const uint32_t declared = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16
        | uint32_t(data[7]) << 24;
    // A movie that says it is larger than the limit is refused before anything is inflated;
    // one that only turns out larger is refused the moment it passes the limit. Either way
    // the memory taken stays within the limit and the time within what inflating it costs.
    const size_t limit = limits.maxUncompressedBytes;
    // The declared length includes the 8 header bytes; a value of 8 or less must not wrap around
    // in the subtraction.
    const size_t declaredBody = declared > 8 ? declared - 8 : 0;
    if (declaredBody > limit || (kind == 'F' && size - 8 > limit))
        throw FormatError("the movie is larger than the player accepts");
    if (kind == 'F')
        return std::vector<uint8_t>(data + 8, data + size);
    // The declared length is a hint only: it may be wrong either way.
    std::vector<uint8_t> out;
    // A header may claim far more than the file can deliver, so the first reservation is also tied
    // to the file size: 1000 bytes reserve at most 17024.
    out.reserve(std::min<size_t>(declaredBody, size * 16 + 1024));
    auto append = [&](const uint8_t* bytes, size_t n) {
        // out never grows past the limit, so this subtraction cannot wrap, whereas adding n to the
        // size first would need care.
        if (n > limit - out.size())
            throw FormatError("the movie is larger than the player accepts");
        // Grown by hand so that doubling never takes the buffer past the limit.
        if (out.size() + n > out.capacity())
            out.reserve(std::min(limit, std::max(out.capacity() * 2, out.size() + n)));
        out.insert(out.end(), bytes, bytes + n);
    };
    if (kind == 'C') {
        z_stream zs;
        std::memset(&zs, 0, sizeof zs);
        if (inflateInit(&zs) != Z_OK)
            throw FormatError("cannot start the decompressor");
        // Releases the decompressor on every way out, including the exceptions thrown by append
        // and the damage check.
        struct Guard {
            z_stream* s;
            ~Guard() { inflateEnd(s); }
        } guard{&zs};
        zs.next_in = const_cast<Bytef*>(data + 8);
        zs.avail_in = uInt(std::min<size_t>(size - 8, std::numeric_limits<uInt>::max()));
        uint8_t chunk[65536];
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            zs.next_out = chunk;
            zs.avail_out = sizeof chunk;
            rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, which here means that the input
            // has run out. It is treated as a cut-off stream below, not as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw FormatError("the compressed movie data is damaged");
            const size_t got = sizeof chunk - zs.avail_out;
            append(chunk, got);
            if (rc == Z_BUF_ERROR || (got == 0 && zs.avail_in == 0))
                break; // truncated stream: keep what came out
        }
        return out;
    }
#ifdef KV_HAVE_LZMA
    // LZMA movies: compressed length (4), properties (5), raw LZMA data. The data is fed to
    // liblzma as the classic .lzma container: properties, then the unpacked size.
    if (size < 17)
        throw FormatError("the file is too short to be a movie");
    // The 13-byte container header is built here: the 5 property bytes found after the movie
    // header and the compressed length (8 + 4 = 12), then 8 bytes of unpacked size in
    // little-endian order.
    std::vector<uint8_t> alone(data + 12, data + 17);
    // All bits set is the container's way of saying that the size is unknown.
    const uint64_t unpacked = declared > 8 ? uint64_t(declared - 8) : ~uint64_t(0);
    for (int i = 0; i < 8; ++i)
        alone.push_back(uint8_t(unpacked >> (8 * i)));
    lzma_stream ls = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&ls, UINT64_MAX) != LZMA_OK)
        throw FormatError("cannot start the decompressor");
    struct Guard {
        lzma_stream* s;
        ~Guard() { lzma_end(s); }
    } guard{&ls};
    std::vector<uint8_t> input = std::move(alone);
    // The compressed data starts at 12 + 5 = 17. Header and data are joined in one buffer so that
    // the decoder gets its whole input at once.
    input.insert(input.end(), data + 17, data + size);
    ls.next_in = input.data();
    ls.avail_in = input.size();
    uint8_t chunk[65536];
    for (;;) {
        ls.next_out = chunk;
        ls.avail_out = sizeof chunk;
        const lzma_ret rc = lzma_code(&ls, LZMA_FINISH);
        // Appended before the result is looked at, so bytes produced by the call that fails are
        // kept too.
        append(chunk, sizeof chunk - ls.avail_out);
        if (rc == LZMA_STREAM_END)
            break;
        if (rc != LZMA_OK) {
            if (out.empty())
                throw FormatError("the compressed movie data is damaged");
            break; // damaged or cut-off tail: keep what came out
        }
    }
    return out;
#else
    throw FormatError("LZMA-compressed movies are not supported by this build");
#endif
}

// The signature, version and file length come from the raw file, the frame header and the tags
// from the unpacked body. Damage inside tags ends up in result.warnings instead of an exception.
ReadResult readSwf(const uint8_t* data, size_t size, const ReadLimits& limits)
{
    ReadResult result;
    // Has to come first: it rejects files shorter than 8 bytes, which the header reads below
    // depend on. The vector must also live until the tags are read, since the reader only points
    // into it.
    const std::vector<uint8_t> body = decompressBody(data, size, limits);
    Header& h = result.file.header;
    h.compression = char(data[0]);
    h.version = data[3];
    h.fileLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16
        | uint32_t(data[7]) << 24;
    BitReader in(body.data(), body.size());
    // The frame rectangle has a variable length and ends on a byte boundary, so the rate and the
    // count can be found only by reading it.
    h.frameSize = readRect(in);
    h.frameRate = in.u16();
    h.frameCount = in.u16();
    result.file.tags = readTags(in, h.version, limits, 0, &result.warnings, &result.file.ended);
    return result;
}

} // namespace swf
