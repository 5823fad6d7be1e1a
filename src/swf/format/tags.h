#pragma once
// One struct per tag kind the engine understands; any other tag is kept as raw bytes.
#include "swf/format/types.h"

namespace swf {

struct Tag;

struct EndTag { bool operator==(const EndTag&) const = default; };
struct ShowFrame { bool operator==(const ShowFrame&) const = default; };

struct DefineShape {
    uint8_t version = 1; // 1..4
    uint16_t id = 0;
    Rect bounds;
    Rect edgeBounds;     // version 4
    uint8_t flags = 0;   // version 4: bit 2 fill winding, bit 1 non-scaling, bit 0 scaling strokes
    Shape shape;
    bool operator==(const DefineShape&) const = default;
};

struct PlaceObject {
    uint8_t version = 2; // 1..3
    uint16_t depth = 0;
    std::optional<uint16_t> characterId; // always set for version 1
    bool move = false;
    std::optional<Matrix> matrix;
    std::optional<CxForm> cxform; // with alpha from version 2 on
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::string> className;
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blendMode;
    std::optional<uint8_t> bitmapCache;
    std::optional<uint8_t> visible;
    std::optional<Rgba> backgroundColor;
    bool hasImage = false;
    std::optional<std::vector<ClipAction>> clipActions;
    uint32_t allEventFlags = 0;
    bool operator==(const PlaceObject&) const = default;
};

struct RemoveObject {
    uint8_t version = 2;
    uint16_t characterId = 0; // version 1 only
    uint16_t depth = 0;
    bool operator==(const RemoveObject&) const = default;
};

struct SetBackgroundColor {
    Rgba color;
    bool operator==(const SetBackgroundColor&) const = default;
};

struct DoAction {
    std::vector<uint8_t> actions;
    bool operator==(const DoAction&) const = default;
};

struct DoInitAction {
    uint16_t spriteId = 0;
    std::vector<uint8_t> actions;
    bool operator==(const DoInitAction&) const = default;
};

struct FrameLabel {
    std::string label;
    bool anchor = false;
    bool operator==(const FrameLabel&) const = default;
};

struct DefineSprite {
    uint16_t id = 0;
    uint16_t frameCount = 0;
    std::vector<Tag> tags; // without the closing End tag
    bool ended = true;     // whether that End tag was there (not compared)
    uint32_t byteLength = 0; // bytes of its tags as read, the End tag included (not compared)
    bool operator==(const DefineSprite&) const;
};

struct JpegTables {
    std::vector<uint8_t> data;
    bool operator==(const JpegTables&) const = default;
};

// DefineBits (1), DefineBitsJPEG2 (2), 3 with alpha, 4 with deblocking.
struct DefineBitsJpeg {
    uint8_t version = 2;
    uint16_t id = 0;
    std::vector<uint8_t> imageData;
    std::vector<uint8_t> alphaData; // zlib, versions 3 and 4
    Fixed8 deblocking = 0;          // version 4
    bool operator==(const DefineBitsJpeg&) const = default;
};

struct DefineBitsLossless {
    uint8_t version = 1; // 2 has alpha
    uint16_t id = 0;
    uint8_t format = 5;  // 3 colour-mapped, 4 15-bit, 5 32-bit
    uint16_t width = 0, height = 0;
    uint8_t colorTableSize = 0; // format 3: entries - 1
    std::vector<uint8_t> zlibData;
    bool operator==(const DefineBitsLossless&) const = default;
};

struct DefineFont {
    uint8_t version = 1; // 1..3
    uint16_t id = 0;
    uint8_t flags = 0;   // versions 2, 3: shift-JIS 0x40, small text 0x20, ANSI 0x10, italic 0x02, bold 0x01
    uint8_t language = 0;
    std::string name;
    std::vector<Shape> glyphs; // records only
    std::vector<uint16_t> codes;
    bool hasLayout = false;
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<int16_t> advances;
    std::vector<Rect> glyphBounds;
    std::vector<KerningRecord> kerning;
    bool operator==(const DefineFont&) const = default;
};

struct DefineFontInfo {
    uint8_t version = 1;
    uint16_t fontId = 0;
    std::string name;
    uint8_t flags = 0; // small text, shift-JIS, ANSI, italic, bold, wide codes (low bits)
    uint8_t language = 0;
    std::vector<uint16_t> codes;
    bool operator==(const DefineFontInfo&) const = default;
};

struct DefineText {
    uint8_t version = 1;
    uint16_t id = 0;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    bool operator==(const DefineText&) const = default;
};

struct DefineEditText {
    uint16_t id = 0;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false,
         useOutlines = false;
    std::optional<uint16_t> fontId;
    std::optional<std::string> fontClass;
    uint16_t fontHeight = 0; // with a font or a font class
    std::optional<Rgba> color;
    std::optional<uint16_t> maxLength;
    bool hasLayout = false;
    uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variableName;
    std::optional<std::string> initialText;
    bool operator==(const DefineEditText&) const = default;
};

struct DefineMorphShape {
    uint8_t version = 1;
    uint16_t id = 0;
    Rect startBounds, endBounds;
    Rect startEdgeBounds, endEdgeBounds; // version 2
    uint8_t flags = 0;                   // version 2
    std::vector<MorphFillStyle> fillStyles;
    std::vector<MorphLineStyle> lineStyles;
    std::vector<ShapeRecord> startEdges, endEdges;
    bool operator==(const DefineMorphShape&) const = default;
};

struct DefineButton {
    uint8_t version = 2;
    uint16_t id = 0;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<uint8_t> actions;            // version 1: released on the button
    std::vector<ButtonCondAction> conditions; // version 2
    bool operator==(const DefineButton&) const = default;
};

struct DefineButtonCxform {
    uint16_t buttonId = 0;
    CxForm cxform;
    bool operator==(const DefineButtonCxform&) const = default;
};

// Nine-slice scaling of a sprite or button: the rectangle (twips, in the character's own
// space) whose outside keeps its size when the character is scaled.
struct DefineScalingGrid {
    uint16_t characterId = 0;
    Rect splitter;
    bool operator==(const DefineScalingGrid&) const = default;
};

struct FileAttributes {
    uint32_t flags = 0; // bit 0 network, 3 AS3, 4 metadata, 5 GPU, 6 direct blit
    bool operator==(const FileAttributes&) const = default;
};

struct Metadata {
    std::string xml;
    bool operator==(const Metadata&) const = default;
};

struct ScriptLimits {
    uint16_t maxRecursionDepth = 256;
    uint16_t timeoutSeconds = 15;
    bool operator==(const ScriptLimits&) const = default;
};

struct ExportAssets {
    std::vector<std::pair<uint16_t, std::string>> assets;
    bool operator==(const ExportAssets&) const = default;
};

struct UnknownTag {
    uint16_t code = 0;
    std::vector<uint8_t> data;
    bool operator==(const UnknownTag&) const = default;
};

struct Tag {
    using Variant = std::variant<EndTag, ShowFrame, DefineShape, PlaceObject, RemoveObject,
        SetBackgroundColor, DoAction, DoInitAction, FrameLabel, DefineSprite, JpegTables,
        DefineBitsJpeg, DefineBitsLossless, DefineFont, DefineFontInfo, DefineText,
        DefineEditText, DefineMorphShape, DefineButton, DefineButtonCxform, DefineScalingGrid, FileAttributes,
        Metadata, ScriptLimits, ExportAssets, UnknownTag>;
    Variant v;

    Tag() = default;
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Tag>>>
    Tag(T&& t) : v(std::forward<T>(t)) {}
    template <typename T> const T* as() const { return std::get_if<T>(&v); }
    template <typename T> T* as() { return std::get_if<T>(&v); }
    bool operator==(const Tag&) const = default;
};

inline bool DefineSprite::operator==(const DefineSprite& o) const
{
    return id == o.id && frameCount == o.frameCount && tags == o.tags;
}

struct Header {
    char compression = 'F'; // 'F' none, 'C' zlib, 'Z' LZMA
    uint8_t version = 10;
    uint32_t fileLength = 0; // as stored
    Rect frameSize;
    uint16_t frameRate = 24 << 8; // 8.8
    uint16_t frameCount = 1;
    bool operator==(const Header&) const = default;
};

struct SwfFile {
    Header header;
    std::vector<Tag> tags; // without the closing End tag
    bool ended = true;     // whether that End tag was there
    bool operator==(const SwfFile&) const = default;
};

} // namespace swf
