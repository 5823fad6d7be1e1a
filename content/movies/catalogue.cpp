// The installed movies, in the order of the process catalogue.
#include "MovieSources.h"

namespace kvm::movies {
void buildInjection(Movie& m);
}

namespace kvm {

const std::vector<MovieSource>& movieSources()
{
    static const std::vector<MovieSource> sources = {
        {"Injection.swf", "Injection moulding", 5, movies::buildInjection},
    };
    return sources;
}

} // namespace kvm
