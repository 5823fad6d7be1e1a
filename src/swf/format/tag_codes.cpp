/*
 * Turns a numeric tag code into readable text through a single switch over the constants of
 * tag_codes.h. The lookup keeps no state and allocates nothing, so calls may come in any order and
 * from several threads at once. Every constant in the header has its own case here, and all other
 * numbers share one fallback string.
 */
#include "swf/format/tag_codes.h"

namespace swf::TagCode {
// Returns a string literal, so the pointer is never null, stays valid for the whole run and must
// not be freed.
const char* name(uint16_t code)
{
    // The switch is on a plain uint16_t, not on an enum type, so compilers do not report a
    // constant that lacks a case: a new one left out here just yields "Unknown". Two constants
    // with the same number would fail to compile as duplicate cases.
    switch (code) {
    case End: return "End";
    case ShowFrame: return "ShowFrame";
    case DefineShape: return "DefineShape";
    case PlaceObject: return "PlaceObject";
    case RemoveObject: return "RemoveObject";
    case DefineBits: return "DefineBits";
    case DefineButton: return "DefineButton";
    // The text is not always the constant's own spelling: acronyms are in capitals here, as also
    // in the JPEG bitmap tags, CSMTextSettings and DoABC.
    case JpegTables: return "JPEGTables";
    case SetBackgroundColor: return "SetBackgroundColor";
    case DefineFont: return "DefineFont";
    case DefineText: return "DefineText";
    case DoAction: return "DoAction";
    case DefineFontInfo: return "DefineFontInfo";
    case DefineSound: return "DefineSound";
    case StartSound: return "StartSound";
    case DefineButtonSound: return "DefineButtonSound";
    case SoundStreamHead: return "SoundStreamHead";
    case SoundStreamBlock: return "SoundStreamBlock";
    case DefineBitsLossless: return "DefineBitsLossless";
    case DefineBitsJpeg2: return "DefineBitsJPEG2";
    case DefineShape2: return "DefineShape2";
    case DefineButtonCxform: return "DefineButtonCxform";
    case Protect: return "Protect";
    case PlaceObject2: return "PlaceObject2";
    case RemoveObject2: return "RemoveObject2";
    case DefineShape3: return "DefineShape3";
    case DefineText2: return "DefineText2";
    case DefineButton2: return "DefineButton2";
    case DefineBitsJpeg3: return "DefineBitsJPEG3";
    case DefineBitsLossless2: return "DefineBitsLossless2";
    case DefineEditText: return "DefineEditText";
    case DefineSprite: return "DefineSprite";
    case FrameLabel: return "FrameLabel";
    case SoundStreamHead2: return "SoundStreamHead2";
    case DefineMorphShape: return "DefineMorphShape";
    case DefineFont2: return "DefineFont2";
    case ExportAssets: return "ExportAssets";
    case ImportAssets: return "ImportAssets";
    case EnableDebugger: return "EnableDebugger";
    case DoInitAction: return "DoInitAction";
    case DefineVideoStream: return "DefineVideoStream";
    case VideoFrame: return "VideoFrame";
    case DefineFontInfo2: return "DefineFontInfo2";
    case EnableDebugger2: return "EnableDebugger2";
    case ScriptLimits: return "ScriptLimits";
    case SetTabIndex: return "SetTabIndex";
    case FileAttributes: return "FileAttributes";
    case PlaceObject3: return "PlaceObject3";
    case ImportAssets2: return "ImportAssets2";
    case DefineFontAlignZones: return "DefineFontAlignZones";
    case CsmTextSettings: return "CSMTextSettings";
    case DefineFont3: return "DefineFont3";
    case SymbolClass: return "SymbolClass";
    case Metadata: return "Metadata";
    case DefineScalingGrid: return "DefineScalingGrid";
    case DoAbc: return "DoABC";
    case DefineShape4: return "DefineShape4";
    case DefineMorphShape2: return "DefineMorphShape2";
    case DefineSceneAndFrameLabelData: return "DefineSceneAndFrameLabelData";
    case DefineBinaryData: return "DefineBinaryData";
    case DefineFontName: return "DefineFontName";
    case StartSound2: return "StartSound2";
    case DefineBitsJpeg4: return "DefineBitsJPEG4";
    case DefineFont4: return "DefineFont4";
    // Reached for gaps in the numbering, such as 3 or 16, and for codes above 91. The number
    // itself is lost, so a caller that needs to tell such tags apart must report the code as well.
    default: return "Unknown";
    }
}
} // namespace swf::TagCode
