#pragma once
// The movies the builder makes: the installed file name and the source that draws it.
#include "Scene.h"

#include <vector>

namespace kvm {

struct MovieSource {
    const char* file;  // name in the program's Flash folder
    const char* title;
    int steps;         // step buttons the animation toolbar shows for it
    void (*build)(Movie& m);
};

// Defined with the movie sources.
const std::vector<MovieSource>& movieSources();

} // namespace kvm
