#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

class HeadlessDevice;

struct VerbContext {
    HeadlessDevice& device;
    const std::vector<std::string>& args;
    std::ostream& out;
    std::ostream& err;
};

// One command of the `zelvo` executable. Each verb lives in its own file
// under app/verbs/ and registers itself with a file-level RegisterVerb:
//
//   static app::RegisterVerb info{{"info", "", "prints the device's folders and state", &runInfo}};
//
// run() returns the process exit code.
struct Verb {
    std::string name;
    std::string usage;  // arguments after the verb, "" when none
    std::string summary;
    std::function<int(VerbContext&)> run;
    // The verb only reads: the device boots without changing its folder.
    bool readOnly = false;
};

class VerbRegistry {
public:
    static VerbRegistry& instance();
    void add(Verb verb);
    const Verb* find(const std::string& name) const;
    std::vector<const Verb*> all() const;  // by name

private:
    std::vector<Verb> verbs_;
};

struct RegisterVerb {
    explicit RegisterVerb(Verb verb) { VerbRegistry::instance().add(std::move(verb)); }
};

}  // namespace app
