// Built only while the engine has no interpreter: movies then play without scripts.
#include "swf/player/script_engine.h"

namespace swf {
std::unique_ptr<ScriptEngine> createScriptEngine() { return nullptr; }
}
