#pragma once
// A loaded movie: the parsed file, its characters by id and the timelines built from its
// tags. Shared by every player object that shows it; never changed while it plays.
#include "swf/format/tags.h"
#include "swf/player/script_engine.h"
#include "swf/sound/decoder.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace swf {

struct ShapeGeometry;

// One frame of a timeline: the display list changes in tag order, its scripts and label.
struct Frame {
    std::vector<const Tag*> commands; // PlaceObject and RemoveObject tags
    std::vector<ActionBlock> actions;
    // For each block of `actions`, how many of `commands` come before it in the file: the
    // player runs a frame's tags in file order, queueing each block as it meets it.
    std::vector<size_t> actionSlots;
    std::vector<std::pair<uint16_t, ActionBlock>> initActions; // sprite id, block
    QString label;
    // Event sounds started (or stopped) when the frame is entered, and the frame's piece of
    // the timeline's stream sound (null when it has none).
    std::vector<sound::StartSound> sounds;
    const std::vector<uint8_t>* streamBlock = nullptr;
};

struct Timeline {
    std::vector<Frame> frames;
    std::vector<std::pair<int, QString>> labels; // frame (from 1), label as stored
    // False when the tags stopped without an End tag: the player treats such a timeline as
    // still loading, so its playhead waits on the last frame instead of looping.
    bool complete = true;
    // What a script's getBytesTotal answers: the size of the movie for the root, the size
    // of its tags for a sprite.
    uint32_t byteLength = 0;
    int frameCount() const { return int(frames.size()); }
    // The stream sound, when the timeline has one: its format, and its blocks decoded
    // together the first time it plays.
    std::optional<sound::StreamHead> streamHead;
    const sound::StreamSound* streamSound() const;

private:
    mutable std::shared_ptr<const sound::StreamSound> m_stream;
};

struct Character {
    enum class Type { Shape, MorphShape, Sprite, Button, StaticText, EditText, Bitmap, Font, Sound };
    Type type;
    uint16_t id = 0;
    explicit Character(Type t) : type(t) {}
    virtual ~Character() = default;
};

struct ShapeCharacter : Character {
    ShapeCharacter() : Character(Type::Shape) {}
    const DefineShape* def = nullptr;
    // Paths of the shape, built when it is first drawn or hit: many shapes of a large
    // movie are never shown, and loading stays quick.
    const ShapeGeometry& geometry() const;

private:
    mutable std::shared_ptr<const ShapeGeometry> m_geometry;
};

struct MorphCharacter : Character {
    MorphCharacter() : Character(Type::MorphShape) {}
    const DefineMorphShape* def = nullptr;
    // Shapes at the ratios shown lately; a tween asks for each ratio once per frame.
    mutable std::map<int, std::shared_ptr<const ShapeGeometry>> cache;
};

struct SpriteCharacter : Character {
    SpriteCharacter() : Character(Type::Sprite) {}
    Timeline timeline;
};

struct ButtonCharacter : Character {
    ButtonCharacter() : Character(Type::Button) {}
    const DefineButton* def = nullptr;
    std::optional<CxForm> cxform; // DefineButtonCxform, for the first kind of button
    std::optional<sound::ButtonSounds> sounds; // DefineButtonSound
};

struct SoundCharacter : Character {
    SoundCharacter() : Character(Type::Sound) {}
    sound::DefineSound def;
    // The samples, decoded the first time the sound plays.
    std::shared_ptr<const sound::Pcm> samples() const;

private:
    mutable std::shared_ptr<const sound::Pcm> m_samples;
};

struct StaticTextCharacter : Character {
    StaticTextCharacter() : Character(Type::StaticText) {}
    const DefineText* def = nullptr;
};

struct EditTextCharacter : Character {
    EditTextCharacter() : Character(Type::EditText) {}
    const DefineEditText* def = nullptr;
    // How the movie asks the field's text to be drawn (a CSMTextSettings tag), when it does.
    struct RenderSettings {
        bool advanced = false; // anti-aliasing for readability
        int gridFit = 0;       // 0 none, 1 pixel, 2 subpixel
        double thickness = 0, sharpness = 0;
    };
    std::optional<RenderSettings> renderSettings;
};

struct BitmapCharacter : Character {
    BitmapCharacter() : Character(Type::Bitmap) {}
    QImage image; // premultiplied ARGB; null when the data could not be decoded
};

struct FontCharacter : Character {
    FontCharacter() : Character(Type::Font) {}
    const DefineFont* def = nullptr;
    QString name;
    bool bold = false, italic = false;
    std::vector<QPainterPath> glyphs; // in font units
    std::vector<uint16_t> codes;
    double unitsPerEm = 1024;          // 20480 for the third kind of font
    int glyphForCode(uint16_t code) const;
    // How far (font units) the pen moves back (negative) or on after `left` when `right`
    // follows, by the font's pair table; 0 for pairs it does not list.
    int kerning(uint16_t left, uint16_t right) const;
    QHash<quint32, int> kerningPairs; // left << 16 | right
};

class Movie {
public:
    // Throws FormatError when the bytes are not a movie.
    static std::shared_ptr<Movie> load(const uint8_t* data, size_t size);

    const Header& header() const { return m_file.header; }
    const SwfFile& file() const { return m_file; }
    const std::vector<std::string>& warnings() const { return m_warnings; }
    const Timeline& rootTimeline() const { return m_root; }
    const Character* character(uint16_t id) const;
    template <typename T> const T* characterAs(uint16_t id) const { return dynamic_cast<const T*>(character(id)); }
    uint16_t exported(const QString& name) const { return m_exports.value(name.toLower(), 0); }
    Rgba backgroundColor() const { return m_background; }
    int swfVersion() const { return m_file.header.version; }
    // Text as stored in the movie: UTF-8 from version 6 on, Latin-1 before.
    QString decode(const std::string& s) const;
    const std::map<uint16_t, std::unique_ptr<Character>>& characters() const { return m_characters; }

private:
    void build();
    void buildTimeline(const std::vector<Tag>& tags, Timeline& out, bool root);
    void define(const Tag& tag);

    SwfFile m_file;
    std::vector<std::string> m_warnings;
    Timeline m_root;
    std::map<uint16_t, std::unique_ptr<Character>> m_characters;
    QHash<QString, uint16_t> m_exports;
    Rgba m_background{255, 255, 255, 255};
    const JpegTables* m_jpegTables = nullptr;
};

// Bitmap decoding, shared with tests.
QImage decodeJpeg(const std::vector<uint8_t>& data, const JpegTables* tables,
                  const std::vector<uint8_t>* alphaZlib);
QImage decodeLossless(const DefineBitsLossless& tag);

} // namespace swf
