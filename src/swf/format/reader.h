#pragma once
// Reads movie files into the plain data of tags.h.
#include "swf/format/bit_io.h"
#include "swf/format/tags.h"

#include <string>
#include <vector>

namespace swf {

// Bounds that keep a hostile file from taking the machine with it.
struct ReadLimits {
    // A whole movie, inflated. The largest movies met in practice are well under a megabyte;
    // the limit keeps a small file that inflates without end from freezing its host.
    size_t maxUncompressedBytes = 16u << 20;
    int maxSpriteNesting = 8;
    size_t maxTags = 4u << 20;
};

struct ReadResult {
    SwfFile file;
    // Tags that could not be read are kept as UnknownTag; each leaves a note here.
    std::vector<std::string> warnings;
};

// Whole file, header included; the body is decompressed first when needed. Throws
// FormatError when the file is not a movie or its body does not decompress.
ReadResult readSwf(const uint8_t* data, size_t size, const ReadLimits& limits = {});
// The uncompressed body that follows the 8-byte front (header rectangle first).
std::vector<uint8_t> decompressBody(const uint8_t* data, size_t size, const ReadLimits& limits = {});

// One tag's body. Throws FormatError when the body is malformed.
Tag readTag(uint16_t code, const uint8_t* body, size_t size, int swfVersion,
            const ReadLimits& limits = {}, int nesting = 0);
// The tag list of a timeline, up to End or the end of the data; `ended` tells which.
std::vector<Tag> readTags(BitReader& in, int swfVersion, const ReadLimits& limits, int nesting,
                          std::vector<std::string>* warnings, bool* ended = nullptr);

// Records.
Rect readRect(BitReader& in);
Matrix readMatrix(BitReader& in);
CxForm readCxForm(BitReader& in, bool withAlpha);
Rgba readRgb(BitReader& in);
Rgba readRgba(BitReader& in);
// shapeVersion: 1..4 of DefineShape; 0 for glyph shapes (records only, no styles).
Shape readShape(BitReader& in, int shapeVersion, bool withStyles);

} // namespace swf
