#pragma once
// Writes the plain data of tags.h as movie bytes. Bit widths are chosen here, as small as
// the values allow, so callers fill in values only.
#include "swf/format/bit_io.h"
#include "swf/format/tags.h"

#include <vector>

namespace swf {

// The whole file: header (compressed with zlib when header.compression is 'C', LZMA for
// 'Z' when the build has it), tags and the closing End tag. The stored file length is
// computed, not taken from header.fileLength.
std::vector<uint8_t> writeSwf(const SwfFile& file);

// One tag with its record header (code and length).
void writeTag(BitWriter& out, const Tag& tag, int swfVersion);
uint16_t tagCode(const Tag& tag);
// A tag body alone.
std::vector<uint8_t> writeTagBody(const Tag& tag, int swfVersion);

void writeRect(BitWriter& out, const Rect& r);
void writeMatrix(BitWriter& out, const Matrix& m);
void writeCxForm(BitWriter& out, const CxForm& c, bool withAlpha);
void writeShape(BitWriter& out, const Shape& s, int shapeVersion, bool withStyles);

} // namespace swf
