// Replaced by the engine sources.
namespace swf { int engineVersion() { return 1; } }
