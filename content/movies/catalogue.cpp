// The installed movies, in the order of the process catalogue.
#include "MovieSources.h"

namespace kvm::movies {
// Declared here by hand, so each name, namespace and parameter must match its definition; a
// mismatch shows up only when linking.
void buildExtrusion(Movie& m);
void buildInjection(Movie& m);
void buildBlowMould(Movie& m);
void buildVacform(Movie& m);
void buildCompMould(Movie& m);
void buildCalender(Movie& m);
void buildRotnMould(Movie& m);
void buildLineBend(Movie& m);
}

namespace kvm {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<MovieSource>& movieSources()
{
    // The number goes with the builder's step() calls: buildBlowMould and buildCompMould make four
    // and have 4, while buildExtrusion and buildCalender use phase() and have 0.
    static const std::vector<MovieSource> sources = {
        {"Extrusion.swf", "Extrusion", 0, movies::buildExtrusion},
        {"Injection.swf", "Injection moulding", 5, movies::buildInjection},
        {"BlowMould.swf", "Blow moulding", 4, movies::buildBlowMould},
        {"Vacform.swf", "Vacuum forming", 5, movies::buildVacform},
        {"CompMould.swf", "Compression moulding", 4, movies::buildCompMould},
        {"Calender.swf", "Calendering", 0, movies::buildCalender},
        {"RotnMould.swf", "Rotational moulding", 3, movies::buildRotnMould},
        {"LineBend.swf", "Line bending", 3, movies::buildLineBend},
    };
    return sources;
}

} // namespace kvm
