#pragma once
// The central-protection layer over a configuration back end: the settings
// that the central server owns come from the agent, are written through to
// the back end below, and go back to the agent when changed here.
#include <map>
#include <set>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "conf/agent_app_id.h"
#include "conf/conf_map_base.h"

namespace pel {

class agent_keys_file_t;
class conf_keys_t;

class conf_agent_t final : public conf_map_base {
public:
    typedef std::map<std::string, std::string> params_t;

    // defaults: the parameters this layer manages ("Section/key") with their
    // default texts. The identity must outlive the layer. keys: the kinds of
    // the configuration's keys and its packaged values, by which the agent's
    // keys and values are judged; without them every well-formed key of the
    // layer's section is taken, with any value. settings_path: the file this
    // configuration stores to, beside which the layer remembers the keys
    // that hold the agent's values from one run to the next; empty, it
    // remembers nothing.
    conf_agent_t(const pel_agent::agent_app_id_t& id, boost::shared_ptr<conf_map_if> below, const std::string& section,
                 params_t defaults, boost::shared_ptr<const conf_keys_t> keys = {},
                 const std::string& settings_path = std::string());

    // A name in the layer's own section is kept as "/key", the path of that
    // key outside any section below; other names are kept as they are.
    void add_param(const std::string& name, const std::string& value);
    // The path under which add_param keeps a name.
    std::string path_of(const std::string& name) const;
    // Whether the agent may give a key of that name ("Section/key") to this
    // layer: a name of the layer's section, whose key is one of the
    // configuration's keys and not the program's own, with nothing in it
    // that could stand for more than a key in a file (a line break or other
    // control character, "=", a bracket, a leading "#" or ";").
    bool agent_gives(const std::string& name) const;

    const storage_t& get_storage() const override;
    // The back end's below.
    std::string get_source() const override;
    conf_opt_value_t do_get_value(const std::string& path, const conf_opt_value_t& def) const override;
    void do_set_value(const std::string& path, const conf_opt_value_t& value) override;
    // In central-protection mode: fetch the agent's values and write them
    // through to the back end below (not to disk). A key the agent may not
    // give is left out, and a value is not taken (the key keeps what it
    // held) when it holds a control character, does not read by the list
    // grammar, or is one the program cannot use for its key or the Settings
    // window could not have stored (keys the window sets together judged
    // together); each refusal is one log line, which shows the key and the
    // value cut short. A key the agent gave
    // before, also in an earlier run, and no longer sends, or sends empty
    // where empty means nothing, takes its packaged value.
    void update() override;
    // Central-protection mode was left: the keys the agent gave keep their
    // values, which are the user's own from now on, and the layer no longer
    // counts them as the agent's (a later central start leaves alone those
    // the agent does not send). The parameters given at construction stay
    // the layer's. Throws when the remembered keys cannot be rewritten.
    void release();
    // The agent sends its values anew (it said they changed): a value it
    // sends again that is refused again is said again. Until then a value
    // refused is said once, however often it is read (a start reads the
    // agent's values several times).
    void sends_anew();
    // Who hears of a value or a key of the agent's that is not taken,
    // besides the log, once for each sending: the person, through the
    // program's journal (the configuration knows nothing of it). Set once at
    // start-up, before the agent's values are first read.
    typedef boost::function<void(const std::string& line)> refusal_teller_t;
    static void set_refusal_teller(const refusal_teller_t& teller);
    // The file below made ready in `store`, with the remembered keys around
    // it; unless the values came from the agent or the mode is off, the
    // layer's parameters too, to be sent to the agent before the file is put
    // in place: a refusal stores nothing.
    void prepare_save(conf_store_t& store, const std::string& path, bool from_agent, int version) const override;
    // The layer's parameters and a copy of the back end below; the
    // remembered keys, which describe one file, are shared.
    boost::shared_ptr<conf_map_if> clone() const override;

private:
    // Whether the agent may give the key at path (agent_gives, the section
    // settled).
    bool gives(const std::string& path) const;
    // Whether the agent's value for path, sent as `text`, can be taken; a
    // refusal is logged once for each sending.
    bool takes(const std::string& path, const std::string& text, const conf_opt_value_t& value) const;
    // The one line that tells a value of the agent's is not taken, unless
    // it told this one since the agent last sent its values anew.
    void refuse(const std::string& path, const std::string& text) const;
    // The value of path as it would stand once the agent's values `taken`
    // are: the agent's, the packaged one of a key the agent held and no
    // longer sends, or the one in force.
    conf_opt_value_t standing(const std::string& path, const storage_t& taken, const std::set<std::string>& sent) const;
    // Keys the Settings window sets together are judged together, each as
    // it would stand. Refused, the values the agent sent that would change
    // one in force leave `taken`, each refusal said, so that the values in
    // force stay together. `texts`: the values as sent, by path.
    void judge_together(storage_t& taken, const std::set<std::string>& sent, const params_t& texts) const;
    // The paths the layer holds from the agent, its own parameters aside.
    std::set<std::string> held() const;

    std::string section_;
    // The paths of the parameters given at construction: they stay the
    // layer's whether or not the agent sends them.
    std::set<std::string> own_;
    boost::shared_ptr<const conf_keys_t> keys_;
    const pel_agent::agent_app_id_t& id_;
    boost::shared_ptr<conf_map_if> below_;
    boost::shared_ptr<agent_keys_file_t> remembered_;
    // The values refused and said since the agent last sent its values
    // anew, by path.
    mutable std::map<std::string, std::string> said_;
    // The keys it may not give, refused and said since then.
    std::set<std::string> said_names_;
};

} // namespace pel
