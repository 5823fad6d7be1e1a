/*
 * Turns a parsed movie file into what a player reads: timelines of frames, plus one dictionary of
 * characters by id. Loading walks the tags once in file order; sprites recurse into the same walk
 * and add to the same dictionary. Tags that amend a character look it up there, so they take
 * effect only after its definition. Frames and characters keep pointers into the parsed file's
 * tags, which must therefore stay in place as long as the movie lives. Bitmaps are decoded during
 * the walk, while sounds and shape paths wait for their first request and are then cached.
 */
#include "swf/player/movie.h"
#include "swf/format/reader.h"
#include "swf/format/tag_codes.h"
#include "swf/render/shape_geometry.h"

#include <QBuffer>
#include <QImageReader>
#include <cstring>
#include <zlib.h>

namespace swf {

namespace {

// Largest bitmap accepted: keeps a lying width and height from taking all memory.
constexpr int64_t kMaxBitmapPixels = 8192LL * 8192LL;

// Deflate cannot expand data by more than about 1032 to 1; a bitmap that declares more
// pixels than its data could ever fill is a lie, refused before anything is allocated.
bool plausible(size_t compressed, size_t expected)
{
    // 100 compressed bytes may claim up to 108096. The constant 4096 keeps very small inputs from
    // being refused by rounding and overhead.
    return expected <= compressed * 1040 + 4096;
}

// On success `out` has exactly `expected` bytes however short the stream was, so callers index it
// without further checks. A refusal by the ratio check leaves `out` untouched.
bool inflateExact(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>& out)
{
    if (!plausible(in.size(), expected))
        return false;
    // These zeros are what a truncated stream leaves behind its last decoded byte.
    out.assign(expected, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(expected);
    int rc = Z_OK;
    // Ends when the output is full, at the end of the stream, or on an error. Exhausted input also
    // counts as an error to zlib (Z_BUF_ERROR), so a truncated stream cannot loop forever. The
    // reason for stopping is not kept; the byte count alone decides success.
    while (rc == Z_OK && zs.avail_out > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = expected - zs.avail_out;
    inflateEnd(&zs);
    // A short stream leaves the rest transparent or black; only nothing at all is a failure.
    return got > 0 || expected == 0;
}

// Old authoring tools put an end-of-image marker before the start-of-image one.
std::vector<uint8_t> cleanJpeg(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    out.reserve(in.size());
    size_t i = 0;
    // FF D9 FF D8 FF D8 ... becomes FF D8 ..., leaving the start marker that follows the stray
    // pair.
    if (in.size() >= 4 && in[0] == 0xff && in[1] == 0xd9 && in[2] == 0xff && in[3] == 0xd8)
        i = 4;
    for (; i < in.size(); ++i) {
        // Drop an inner EOI+SOI pair that joins tables and image.
        if (i + 3 < in.size() && i > 0 && in[i] == 0xff && in[i + 1] == 0xd9 && in[i + 2] == 0xff
            && in[i + 3] == 0xd8) {
            // Three here and one from the loop skip the four marker bytes. FF D8 tables FF D9 FF
            // D8 image FF D9 comes out as FF D8 tables image FF D9; the last end marker stays
            // because no start marker follows it.
            i += 3;
            continue;
        }
        out.push_back(in[i]);
    }
    return out;
}

} // namespace

// Joins tables and image if needed, repairs the markers, decodes, then applies the separately
// compressed alpha plane of one byte per pixel. Returns a null image when the picture is too large
// or unreadable. If only the alpha fails to inflate, the picture is still returned, without that
// alpha.
QImage decodeJpeg(const std::vector<uint8_t>& data, const JpegTables* tables,
                  const std::vector<uint8_t>* alphaZlib)
{
    std::vector<uint8_t> bytes;
    if (tables && !tables->data.empty()) {
        bytes = tables->data;
        // Tables end with EOI; the image begins with SOI: join them into one stream.
        if (bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xff && bytes.back() == 0xd9)
            bytes.resize(bytes.size() - 2);
        std::vector<uint8_t> img = data;
        if (img.size() >= 2 && img[0] == 0xff && img[1] == 0xd8)
            img.erase(img.begin(), img.begin() + 2);
        bytes.insert(bytes.end(), img.begin(), img.end());
    } else {
        bytes = data;
    }
    bytes = cleanJpeg(bytes);
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    QBuffer buffer(&raw);
    QImageReader reader(&buffer);
    // The same check for JPEG: even a flat picture needs some bytes per block of pixels.
    const int64_t pixels = reader.size().isValid() ? int64_t(reader.size().width()) * reader.size().height() : 0;
    // Up to 1048576 pixels pass whatever the data size. Beyond that each byte may stand for 4096
    // pixels at most: 2000 by 2000 needs at least 977 bytes. An unknown size counts as 0 pixels
    // here and is left to the read below.
    if (pixels > kMaxBitmapPixels || (pixels > (1 << 20) && pixels > int64_t(bytes.size()) * 4096))
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Gives every pixel the 32-bit QRgb layout that the loop below writes through.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (alphaZlib && !alphaZlib->empty()) {
        std::vector<uint8_t> alpha;
        const size_t n = size_t(image.width()) * size_t(image.height());
        if (inflateExact(*alphaZlib, n, alpha)) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int a = alpha[size_t(y) * size_t(image.width()) + size_t(x)];
                    // The colour data is stored premultiplied by this alpha.
                    const QRgb c = line[x];
                    // Lossy compression can push a colour above its alpha, which a premultiplied
                    // pixel must not have: red 200 with alpha 128 becomes 128.
                    line[x] = qRgba(std::min(qRed(c), a), std::min(qGreen(c), a), std::min(qBlue(c), a), a);
                }
            }
            // Only relabels the pixels. A conversion would multiply by alpha a second time,
            // turning 100 at alpha 128 into about 50. The conversion at the end then has nothing
            // left to do.
            image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Inflates the data and expands one of three layouts to premultiplied ARGB: 3 is a colour table
// followed by byte indexes, 4 is 15-bit colour, 5 is four bytes per pixel. Bad sizes, other
// formats and data that yields nothing give a null image.
QImage decodeLossless(const DefineBitsLossless& t)
{
    const int w = t.width, h = t.height;
    if (w == 0 || h == 0 || int64_t(w) * h > kMaxBitmapPixels)
        return {};
    const bool alpha = t.version == 2;
    // Rows of formats 3 and 4 are padded to a multiple of four bytes. A 5 by 2 picture of format 3
    // with colorTableSize 255 and no alpha needs 256 * 3 + 8 * 2 = 784 bytes. An unknown format is
    // sized like 5 and refused further down.
    const size_t need = t.format == 3 ? (size_t(t.colorTableSize) + 1) * (alpha ? 4 : 3) + ((size_t(w) + 3) & ~size_t(3)) * size_t(h)
        : t.format == 4 ? ((size_t(w) * 2 + 3) & ~size_t(3)) * size_t(h)
                        : size_t(w) * size_t(h) * 4;
    if (!plausible(t.zlibData.size(), need))
        return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    std::vector<uint8_t> data;
    if (t.format == 3) {
        const size_t entries = size_t(t.colorTableSize) + 1;
        const size_t entrySize = alpha ? 4 : 3;
        const size_t stride = (size_t(w) + 3) & ~size_t(3);
        if (!inflateExact(t.zlibData, entries * entrySize + stride * size_t(h), data))
            return {};
        // All 256 slots exist, so an index byte beyond the stored entries gives a transparent
        // pixel instead of reading past the table.
        std::vector<QRgb> table(256, 0);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = &data[i * entrySize];
            // Colour-mapped entries with alpha are premultiplied already.
            table[i] = alpha ? qRgba(e[0], e[1], e[2], e[3]) : qRgba(e[0], e[1], e[2], 255);
        }
        const uint8_t* pixels = data.data() + entries * entrySize;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = table[pixels[size_t(y) * stride + size_t(x)]];
        }
    } else if (t.format == 4) {
        // Three pixels take 6 bytes, padded to 8.
        const size_t stride = (size_t(w) * 2 + 3) & ~size_t(3);
        if (!inflateExact(t.zlibData, stride * size_t(h), data))
            return {};
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &data[size_t(y) * stride + size_t(x) * 2];
                // The high byte comes first, with red in bits 10 to 14: bytes 7C 00 give red 31,
                // green 0, blue 0.
                const uint16_t v = uint16_t(p[0] << 8 | p[1]);
                const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Repeating the top bits in the low ones spreads 0..31 over the full 0..255: 31
                // becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132.
                line[x] = qRgba(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2, 255);
            }
        }
    } else if (t.format == 5) {
        if (!inflateExact(t.zlibData, size_t(w) * size_t(h) * 4, data))
            return {};
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &data[(size_t(y) * size_t(w) + size_t(x)) * 4];
                // Bytes are alpha, red, green, blue. Without alpha the first byte is ignored and
                // the pixel is opaque.
                const int a = alpha ? p[0] : 255;
                // Stored premultiplied; clamp so a bad file cannot exceed its alpha.
                line[x] = qRgba(std::min<int>(p[1], a), std::min<int>(p[2], a), std::min<int>(p[3], a), a);
            }
        }
    } else {
        return {};
    }
    return image;
}

std::shared_ptr<const sound::Pcm> SoundCharacter::samples() const
{
    if (!m_samples)
        m_samples = std::make_shared<const sound::Pcm>(sound::decodeSound(def.format, def.data, def.sampleCount));
    return m_samples;
}

// Null without a stream head. Blocks are passed with their frame number counted from 1, and frames
// without one are skipped, so the numbers may have gaps. The timeline owns the result.
const sound::StreamSound* Timeline::streamSound() const
{
    if (!streamHead)
        return nullptr;
    if (!m_stream) {
        std::vector<std::pair<int, const std::vector<uint8_t>*>> blocks;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].streamBlock)
                blocks.emplace_back(int(i) + 1, frames[i].streamBlock);
        m_stream = std::make_shared<const sound::StreamSound>(sound::decodeStream(*streamHead, blocks));
    }
    return m_stream.get();
}

const ShapeGeometry& ShapeCharacter::geometry() const
{
    // The flag bit counts only from version 4 on; older shapes pass false whatever their flags
    // hold.
    if (!m_geometry)
        m_geometry = buildShapeGeometry(def->shape, def->version >= 4 && (def->flags & 0x04));
    return *m_geometry;
}

// Linear search in which the first match wins; -1 when the font does not list the code.
int FontCharacter::glyphForCode(uint16_t code) const
{
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code)
            return int(i);
    return -1;
}

int FontCharacter::kerning(uint16_t left, uint16_t right) const
{
    // The key must be packed just as `define` packs it: left 65 and right 86 give 65 << 16 | 86 =
    // 4259926.
    return kerningPairs.value(quint32(left) << 16 | right, 0);
}

// The file has to be moved into the movie before `build`, which takes pointers into its tags and
// reads the version from its header.
std::shared_ptr<Movie> Movie::load(const uint8_t* data, size_t size)
{
    auto movie = std::make_shared<Movie>();
    ReadResult r = readSwf(data, size);
    movie->m_file = std::move(r.file);
    movie->m_warnings = std::move(r.warnings);
    movie->build();
    return movie;
}

const Character* Movie::character(uint16_t id) const
{
    auto it = m_characters.find(id);
    return it == m_characters.end() ? nullptr : it->second.get();
}

QString Movie::decode(const std::string& s) const
{
    if (swfVersion() >= 6)
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// If several JPEG tables are present, the last one serves all images that need them.
void Movie::build()
{
    // JPEG tables may come after the first DefineBits in odd files; find them first.
    for (const Tag& t : m_file.tags)
        if (const auto* j = t.as<JpegTables>())
            m_jpegTables = j;
    buildTimeline(m_file.tags, m_root, true);
    m_root.complete = m_file.ended;
    m_root.byteLength = m_file.header.fileLength;
    if (m_root.frames.empty())
        m_root.frames.emplace_back();
}

// Collects tags into the current frame until a ShowFrame closes it. Tags that are not about frames
// go to `define`, also from inside a sprite, so all characters share one set of ids.
void Movie::buildTimeline(const std::vector<Tag>& tags, Timeline& out, bool root)
{
    Frame frame;
    auto flush = [&]() {
        out.frames.push_back(std::move(frame));
        // Moving a frame out leaves its plain pointer as it was; without this reset the next frame
        // would repeat the stream block.
        frame = Frame{};
    };
    for (const Tag& t : tags) {
        if (t.as<ShowFrame>()) {
            flush();
            continue;
        }
        if (t.as<PlaceObject>() || t.as<RemoveObject>()) {
            frame.commands.push_back(&t);
        } else if (const auto* a = t.as<DoAction>()) {
            frame.actions.push_back({a->actions.data(), a->actions.size(), swfVersion()});
            // Place, action, place, action records the slots 1 and 2.
            frame.actionSlots.push_back(frame.commands.size());
        } else if (const auto* a = t.as<DoInitAction>()) {
            frame.initActions.push_back({a->spriteId, {a->actions.data(), a->actions.size(), swfVersion()}});
        } else if (const auto* l = t.as<FrameLabel>()) {
            frame.label = decode(l->label);
            // `out.frames` holds only finished frames, so after two ShowFrames a label belongs to
            // frame 3.
            out.labels.emplace_back(int(out.frames.size()) + 1, frame.label);
        } else if (const auto* u = t.as<UnknownTag>(); u && sound::isStreamBlock(*u)) {
            frame.streamBlock = &u->data;
        } else if (const auto* u = t.as<UnknownTag>(); u && (u->code == TagCode::StartSound || u->code == TagCode::StartSound2)) {
            if (std::optional<sound::StartSound> start = sound::readStartSound(*u))
                frame.sounds.push_back(std::move(*start));
        } else if (const auto* u = t.as<UnknownTag>(); u && (u->code == TagCode::SoundStreamHead || u->code == TagCode::SoundStreamHead2)) {
            // The first head read stays; later ones do not replace it.
            if (!out.streamHead)
                out.streamHead = sound::readStreamHead(*u);
        } else if (const auto* bg = t.as<SetBackgroundColor>()) {
            if (root)
                m_background = bg->color;
        } else {
            define(t);
        }
    }
    // Tags after the last ShowFrame still belong to a frame when the timeline has none.
    if (!frame.commands.empty() || !frame.actions.empty() || !frame.initActions.empty() || !frame.sounds.empty()
        || frame.streamBlock || out.frames.empty())
        flush();
}

// Builds the character for a defining tag and registers it at the end. Tags that only amend a
// character or add export names return early, as do unknown or unreadable ones.
void Movie::define(const Tag& t)
{
    std::unique_ptr<Character> c;
    uint16_t id = 0;
    if (const auto* s = t.as<DefineShape>()) {
        auto sc = std::make_unique<ShapeCharacter>();
        sc->def = s;
        id = s->id;
        c = std::move(sc);
    } else if (const auto* m = t.as<DefineMorphShape>()) {
        auto mc = std::make_unique<MorphCharacter>();
        mc->def = m;
        id = m->id;
        c = std::move(mc);
    } else if (const auto* sp = t.as<DefineSprite>()) {
        auto sc = std::make_unique<SpriteCharacter>();
        // The sprite's own tags are handled first, so characters defined among them are registered
        // before the sprite itself.
        buildTimeline(sp->tags, sc->timeline, false);
        sc->timeline.complete = sp->ended;
        sc->timeline.byteLength = sp->byteLength;
        id = sp->id;
        c = std::move(sc);
    } else if (const auto* b = t.as<DefineButton>()) {
        auto bc = std::make_unique<ButtonCharacter>();
        bc->def = b;
        id = b->id;
        c = std::move(bc);
    } else if (const auto* bx = t.as<DefineButtonCxform>()) {
        auto it = m_characters.find(bx->buttonId);
        // The type check makes the static cast valid, since the id may belong to another kind of
        // character.
        if (it != m_characters.end() && it->second->type == Character::Type::Button)
            static_cast<ButtonCharacter*>(it->second.get())->cxform = bx->cxform;
        return;
    } else if (const auto* tx = t.as<DefineText>()) {
        auto tc = std::make_unique<StaticTextCharacter>();
        tc->def = tx;
        id = tx->id;
        c = std::move(tc);
    } else if (const auto* e = t.as<DefineEditText>()) {
        auto ec = std::make_unique<EditTextCharacter>();
        ec->def = e;
        id = e->id;
        c = std::move(ec);
    } else if (const auto* j = t.as<DefineBitsJpeg>()) {
        auto bc = std::make_unique<BitmapCharacter>();
        // Only version 1 images rely on the shared tables, and only from version 3 on is alpha
        // data passed.
        bc->image = decodeJpeg(j->imageData, j->version == 1 ? m_jpegTables : nullptr,
                               j->version >= 3 ? &j->alphaData : nullptr);
        id = j->id;
        c = std::move(bc);
    } else if (const auto* l = t.as<DefineBitsLossless>()) {
        auto bc = std::make_unique<BitmapCharacter>();
        bc->image = decodeLossless(*l);
        id = l->id;
        c = std::move(bc);
    } else if (const auto* f = t.as<DefineFont>()) {
        auto fc = std::make_unique<FontCharacter>();
        fc->def = f;
        fc->name = decode(f->name);
        // Bold and italic sit one bit lower here than in the DefineFontInfo flags handled below.
        fc->bold = f->flags & 0x01;
        fc->italic = f->flags & 0x02;
        fc->codes = f->codes;
        fc->unitsPerEm = f->version == 3 ? 20480 : 1024;
        for (const Shape& g : f->glyphs)
            fc->glyphs.push_back(glyphPath(g));
        // A pair listed twice takes its first adjustment.
        for (const KerningRecord& k : f->kerning) {
            const quint32 key = quint32(k.code1) << 16 | k.code2;
            if (!fc->kerningPairs.contains(key))
                fc->kerningPairs.insert(key, k.adjustment);
        }
        id = f->id;
        c = std::move(fc);
    } else if (const auto* fi = t.as<DefineFontInfo>()) {
        auto it = m_characters.find(fi->fontId);
        if (it != m_characters.end() && it->second->type == Character::Type::Font) {
            auto* fc = static_cast<FontCharacter*>(it->second.get());
            fc->name = decode(fi->name);
            // Replaces the codes the font came with, while the glyph paths built earlier stay; a
            // code's position is its glyph index.
            fc->codes = fi->codes;
            fc->bold = fi->flags & 0x02;
            fc->italic = fi->flags & 0x04;
        }
        return;
    } else if (const auto* u = t.as<UnknownTag>(); u && u->code == TagCode::DefineSound) {
        std::optional<sound::DefineSound> d = sound::readDefineSound(*u);
        if (!d)
            return;
        auto sc = std::make_unique<SoundCharacter>();
        sc->def = std::move(*d);
        id = sc->def.id;
        c = std::move(sc);
    } else if (const auto* u = t.as<UnknownTag>(); u && u->code == TagCode::DefineButtonSound) {
        std::optional<sound::ButtonSounds> b = sound::readButtonSounds(*u);
        if (!b)
            return;
        auto it = m_characters.find(b->buttonId);
        if (it != m_characters.end() && it->second->type == Character::Type::Button)
            static_cast<ButtonCharacter*>(it->second.get())->sounds = *b;
        return;
    } else if (const auto* u = t.as<UnknownTag>(); u && u->code == TagCode::CsmTextSettings) {
        // Text id, flags (anti-aliasing in the top two bits, grid fitting in the next three),
        // thickness and sharpness as little-endian floats.
        if (u->data.size() < 11)
            return;
        const uint16_t textId = uint16_t(u->data[0] | u->data[1] << 8);
        auto it = m_characters.find(textId);
        if (it == m_characters.end() || it->second->type != Character::Type::EditText)
            return;
        // Assembling the bits by shifts works on any host byte order, and memcpy reinterprets them
        // without breaking aliasing rules. Bytes 00 00 80 3F give 1.0. The size check above covers
        // the last read, bytes 7 to 10.
        auto readFloat = [&](size_t at) {
            const uint32_t bits = uint32_t(u->data[at]) | uint32_t(u->data[at + 1]) << 8 | uint32_t(u->data[at + 2]) << 16
                                  | uint32_t(u->data[at + 3]) << 24;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return double(f);
        };
        EditTextCharacter::RenderSettings r;
        // Flags 0x48 give 1 in the top two bits, so advanced, and 1 in the next three, so gridFit
        // 1.
        r.advanced = (u->data[2] >> 6) == 1;
        r.gridFit = (u->data[2] >> 3) & 7;
        r.thickness = readFloat(3);
        r.sharpness = readFloat(7);
        static_cast<EditTextCharacter*>(it->second.get())->renderSettings = r;
        return;
    } else if (const auto* ex = t.as<ExportAssets>()) {
        // Names are stored in lower case because `exported` lowers its argument too. A name
        // exported twice keeps the later id, unlike character ids, where the first stays.
        for (const auto& [eid, name] : ex->assets)
            m_exports.insert(decode(name).toLower(), eid);
        return;
    } else {
        return;
    }
    // Only branches that created a character get this far, so `c` is not null.
    c->id = id;
    // A second definition of an id is ignored, as players do.
    m_characters.emplace(id, std::move(c));
}

} // namespace swf
