#pragma once
// Makes edited settings the program's own only once they are stored: a
// store that fails leaves the program's object as it was, values and back
// end alike, so that nothing stored later writes what was never stored.
#include <functional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "conf/common_conf.h"
#include "conf/conf_store.h"

namespace pel {

// `program` takes the values of `edited` and is stored with `store`; when
// that throws, `program` gets back what it held and the failure goes on.
template <class Conf, class Store>
void commit_settings(Conf& program, const Conf& edited, const Store& store) {
    const Conf kept(program);
    program = edited;
    try {
        store(program);
    } catch (...) {
        program = kept;
        throw;
    }
}

// Several settings files stored as one (conf_store_t): every file is made
// ready before any is put in place, and the program's objects take their
// edited copies only once all are. A failure anywhere leaves every file and
// every object as it was.
class settings_commit_t {
public:
    // `edited`'s file made ready at the path `program` stores to; `program`
    // takes `edited`'s values once the files are in place. Both must
    // outlive the commit. Throws when the file cannot be made ready.
    template <class Conf>
    void add(Conf& program, const Conf& edited, bool from_agent) {
        const boost::shared_ptr<Conf> copy(new Conf(edited));
        copy->prepare_store(store_, program.conf_path_in_use, from_agent);
        takes_.push_back([&program, copy] { program = *copy; });
    }
    // A file that no object of the program holds (the engine's settings).
    void add(common_conf_t& conf, const std::string& path, bool from_agent) {
        conf.prepare_store(store_, path, from_agent);
    }

    // The agent's requests, the files into place, then the objects take
    // their copies. Throws what the store throws.
    void commit() {
        store_.commit();
        for (const auto& take : takes_)
            take();
        takes_.clear();
    }

private:
    conf_store_t store_;
    std::vector<std::function<void()>> takes_;
};

} // namespace pel
