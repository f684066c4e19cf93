#pragma once
// Makes edited settings the program's own only once they are stored: a
// store that fails leaves the program's object as it was, values and back
// end alike, so that nothing stored later writes what was never stored.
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

} // namespace pel
