/*
 * Keeps the program's verbs in one process-wide list, which RegisterVerb objects fill during
 * static initialization and which is then searched by name or listed in name order.
 */
#include "app/verb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace app {

VerbRegistry& VerbRegistry::instance() {
    // Built on first use, so a file-level RegisterVerb can add to it whatever order the files are
    // initialized in.
    static VerbRegistry r;
    return r;
}

void VerbRegistry::add(Verb verb) {
    if (find(verb.name)) {
        // Two files claiming one verb is a build mistake; say so at once.
        std::fprintf(stderr, "zelvo: verb '%s' registered twice\n", verb.name.c_str());
        std::abort();
    }
    verbs_.push_back(std::move(verb));
}

// The pointer aims into verbs_, so a later add() that grows the vector leaves it dangling.
const Verb* VerbRegistry::find(const std::string& name) const {
    for (const auto& v : verbs_)
        if (v.name == name) return &v;
    return nullptr;
}

std::vector<const Verb*> VerbRegistry::all() const {
    std::vector<const Verb*> out;
    for (const auto& v : verbs_) out.push_back(&v);
    std::sort(out.begin(), out.end(), [](const Verb* a, const Verb* b) { return a->name < b->name; });
    return out;
}

}  // namespace app
