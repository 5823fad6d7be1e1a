namespace kv { int placeholder() { return 0; } }
